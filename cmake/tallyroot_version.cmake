# The program's version header, from project() of the top CMakeLists.txt: the
# one place the version is set. A build of part of the tree as a project of its
# own (the fuzzers) reads the version from that line, as scripts/build-ui.sh does.
function(tallyroot_version_header)
  if(DEFINED tallyroot_VERSION)
    set(TALLYROOT_VERSION ${tallyroot_VERSION})
  else()
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakeLists.txt line REGEX "^project\\(tallyroot VERSION ")
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TALLYROOT_VERSION "${line}")
    if(NOT TALLYROOT_VERSION)
      message(FATAL_ERROR "no version in project() of the top CMakeLists.txt")
    endif()
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tallyroot_version.hpp.in
                 ${CMAKE_BINARY_DIR}/generated/tallyroot_version.hpp @ONLY)
  include_directories(${CMAKE_BINARY_DIR}/generated)
endfunction()
