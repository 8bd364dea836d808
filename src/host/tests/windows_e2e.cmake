# The browser mode of tallyroot.exe under Wine, driven in the build machine's
# Chromium through Playwright (npx on the build machine: the tests of this
# build run there, under Wine).
find_program(NPX_EXECUTABLE npx NO_CMAKE_FIND_ROOT_PATH)
if(NPX_EXECUTABLE)
  add_test(NAME host.windows_browser_e2e
           COMMAND ${NPX_EXECUTABLE} --no-install vitest run --config vitest.e2e.config.ts e2e/native-windows.e2e.ts
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui)
  set_tests_properties(host.windows_browser_e2e PROPERTIES
    ENVIRONMENT "TALLYROOT_WINDOWS_BIN=$<TARGET_FILE:tallyroot>"
    TIMEOUT 600 RUN_SERIAL TRUE)
endif()
