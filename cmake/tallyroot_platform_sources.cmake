# A file that builds on one system only is named for it: name_linux.cpp,
# name_windows.cpp, and for a suite name_linux_test.cpp, name_windows_test.cpp.
#   tallyroot_platform_sources(OUT_VAR file...)
# sets OUT_VAR to the given files less those of the other system: the portable
# files and this system's stay, in their order.
include_guard(GLOBAL)

function(tallyroot_platform_sources out_var)
  if(WIN32)
    set(other_system linux)
  else()
    set(other_system windows)
  endif()
  set(kept)
  foreach(file IN LISTS ARGN)
    get_filename_component(stem "${file}" NAME_WE)
    if(NOT stem MATCHES "_${other_system}(_test)?$")
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()
