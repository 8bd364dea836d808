#!/usr/bin/env bash
# Builds a libFuzzer target with clang 14 (address and undefined-behaviour
# sanitizers) in its own build folder and runs it on its corpus for a bounded
# time: the command dispatcher (fuzz/corpus) or the ncdu importer
# (fuzz/ncdu_corpus).
#   scripts/fuzz.sh [SECONDS] [dispatcher|ncdu_import]     default 60, dispatcher
# Exits non-zero when the fuzzer finds a crash; the input that caused it is
# kept in build/fuzz/artifacts/. Without SECONDS (or with ""), it fuzzes for
# 60 seconds, 30 on two processors or fewer (TALLYROOT_JOBS or nproc), where
# the rest of a test run waits for that one; TALLYROOT_JOBS also sizes the
# build, and TALLYROOT_WERROR=ON makes warnings errors.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TALLYROOT_JOBS:-$(nproc)}
seconds=${1:-}
if [[ -z $seconds ]]; then
  seconds=60
  ((jobs > 2)) || seconds=30
fi
target=${2:-dispatcher}
case "$target" in
  dispatcher) corpus="$root/fuzz/corpus" dict="$root/fuzz/dispatcher.dict" ;;
  ncdu_import) corpus="$root/fuzz/ncdu_corpus" dict="$root/fuzz/ncdu.dict" ;;
  *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac
build="$root/build/fuzz"
cxx=${CXX_FUZZ:-clang++-14}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx is missing (scripts/install-deps.sh installs clang-14)" >&2
  exit 1
fi

werror=
[[ ${TALLYROOT_WERROR:-OFF} == ON ]] && werror=-Werror
cmake -S "$root/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer $werror" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "${target}_fuzz" -j"$jobs" > "$build/build.log" 2>&1 ||
  { tail -n 60 "$build/build.log" >&2; exit 1; }

# The run works on a copy of the corpus, so the repository's stays small, and
# in a temporary folder that also holds the fuzzer's private home and trash.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp "$corpus/"* "$work/corpus/"

TMPDIR="$work" "$build/${target}_fuzz" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" -dict="$dict" \
  "$work/corpus"
