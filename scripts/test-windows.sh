#!/usr/bin/env bash
# The Windows build: cross-compiles the libraries it needs (once), then the
# program and its test suites with MinGW-w64, and runs the suites under Wine;
# the tests it skipped go to build/windows/skipped.txt. TALLYROOT_JOBS
# (default: every processor) sizes the builds and the run,
# TALLYROOT_WERROR=ON makes warnings errors.
#   scripts/test-windows.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ctest-nested.sh
jobs="${TALLYROOT_JOBS:-$(nproc)}"

scripts/windows-deps.sh
cmake --preset windows -DTALLYROOT_WERROR="${TALLYROOT_WERROR:-OFF}" -DTALLYROOT_TEST_JOBS="$jobs"
cmake --build --preset windows -j"$jobs"
ctest_nested build/windows --preset windows -j"$jobs" "$@"
