# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALLYROOT_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TALLYROOT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLYROOT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLYROOT_MINGW_TRIPLET}-windres)

# The libraries built by scripts/windows-deps.sh (a folder given by
# TALLYROOT_WINDOWS_DEPS, by default build/windows-deps of this tree).
get_filename_component(TALLYROOT_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TALLYROOT_WINDOWS_DEPS)
  set(TALLYROOT_WINDOWS_DEPS "${TALLYROOT_SOURCE_ROOT}/build/windows-deps")
endif()
set(TALLYROOT_WINDOWS_PREFIX "${TALLYROOT_WINDOWS_DEPS}/prefix")
set(CMAKE_FIND_ROOT_PATH /usr/${TALLYROOT_MINGW_TRIPLET} "${TALLYROOT_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so that a program needs no DLL of the
# compiler's beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here run under Wine (tests, test discovery), in a Wine
# prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${TALLYROOT_SOURCE_ROOT}/scripts/wine-run.sh")
