#!/usr/bin/env bash
# Builds the command dispatcher's libFuzzer target with clang 14 (address and
# undefined-behaviour sanitizers) in its own build folder and runs it on the
# corpus in fuzz/corpus for a bounded time.
#   scripts/fuzz.sh [SECONDS]        default 60
# Exits non-zero when the fuzzer finds a crash; the input that caused it is
# kept in build/fuzz/artifacts/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build/fuzz"
cxx=${CXX_FUZZ:-clang++-14}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx is missing (scripts/install-deps.sh installs clang-14)" >&2
  exit 1
fi

cmake -S "$root/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target dispatcher_fuzz >/dev/null

# The run works on a copy of the corpus, so the repository's stays small, and
# in a temporary folder that also holds the fuzzer's private home and trash.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp "$root/fuzz/corpus/"* "$work/corpus/"

TMPDIR="$work" "$build/dispatcher_fuzz" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" -dict="$root/fuzz/dispatcher.dict" \
  "$work/corpus"
