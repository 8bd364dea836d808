#!/usr/bin/env bash
# Builds the native code with the sanitizers of one preset (debug: ASan and
# UBSan; tsan: ThreadSanitizer) and runs the native suites in that build; the
# tests it skipped go to build/PRESET/skipped.txt. TALLYROOT_JOBS (default:
# every processor) sizes the build and the run, TALLYROOT_WERROR=ON makes
# warnings errors.
set -euo pipefail
preset="${1:?usage: test-sanitized.sh debug|tsan}"
cd "$(dirname "$0")/.."
source scripts/ctest-nested.sh
jobs="${TALLYROOT_JOBS:-$(nproc)}"
cmake --preset "$preset" -DTALLYROOT_UI_TESTS=OFF -DTALLYROOT_SANITIZER_TESTS=OFF \
  -DTALLYROOT_WERROR="${TALLYROOT_WERROR:-OFF}" -DTALLYROOT_TEST_JOBS="$jobs" >/dev/null
cmake --build --preset "$preset" -j"$jobs"
supp="$PWD/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
# Browser-driven host tests run in the release build only.
ctest_nested "build/$preset" --preset "$preset" -j"$jobs" -E '^(ui\.|host\.e2e|sanitize\.|fuzz\.)'
