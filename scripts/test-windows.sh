#!/usr/bin/env bash
# The Windows build: cross-compiles the libraries it needs (once), then the
# program and its test suites with MinGW-w64, and runs the suites under Wine.
#   scripts/test-windows.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${TALLYROOT_JOBS:-$(nproc)}"

scripts/windows-deps.sh
cmake --preset windows
cmake --build --preset windows -j"$jobs"
ctest --preset windows -j"$jobs" "$@"
