#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test: the native suites, the
# page's unit and browser tests, the host's window and browser-mode tests, the
# sanitizer builds, the fuzzer, and the Windows build with its suites under
# Wine. CTest's closing line reports the whole run; the tests that did not run
# (a missing tool, a system that cannot make their fixture) are listed below it
# as skipped. Warnings are errors in every build it starts. Extra arguments go
# to ctest (scripts/test.sh -R scan_core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

scripts/install-deps.sh
scripts/build-ui.sh

cmake --preset release -DTALLYROOT_SANITIZER_TESTS=ON -DTALLYROOT_WINDOWS_TESTS=ON \
  -DTALLYROOT_WERROR=ON -DTALLYROOT_TEST_JOBS="$jobs"
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs" "$@"
