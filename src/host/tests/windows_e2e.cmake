# The browser mode of tallyroot.exe under Wine, driven in the build machine's
# Chromium through Playwright, with the build machine's Node that builds the
# page (scripts/node-run.sh): the tests of this build run there, under Wine.
add_test(NAME host.windows_browser_e2e
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/node-run.sh npx --no-install vitest run --config vitest.e2e.config.ts
                 e2e/native-windows.e2e.ts
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui)
set_tests_properties(host.windows_browser_e2e PROPERTIES
  ENVIRONMENT "TALLYROOT_WINDOWS_BIN=$<TARGET_FILE:tallyroot>"
  TIMEOUT 600 RUN_SERIAL TRUE)
