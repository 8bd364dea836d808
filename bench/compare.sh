#!/usr/bin/env bash
# Compares a full tallyroot scan (tree built) with gdu, du and ncdu, in one
# hyperfine session with a warm cache, on a synthetic tree and on /usr, and
# prints each tool's peak resident memory.
#   bench/compare.sh [TREE_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
tree_dir="${1:-${TMPDIR:-/tmp}/tallyroot-bench-tree}"
out=bench/out
mkdir -p "$out"

for tool in hyperfine gdu ncdu du /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
[[ -x build/release/src/tallyroot && -x build/release/bench/make_tree ]] || {
  cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" --target tallyroot make_tree
}
build/release/bench/make_tree "$tree_dir"

for target in "$tree_dir" /usr; do
  name="$(basename "$target")"
  echo "== $target"
  hyperfine --warmup 2 --runs 10 --export-json "$out/$name.json" \
    -n tallyroot "build/release/src/tallyroot scan '$target'" \
    -n gdu "gdu --non-interactive --no-progress '$target'" \
    -n du "du -sb '$target'" \
    -n ncdu "ncdu -0 -o /dev/null '$target'" >/dev/null
  python3 - "$out/$name.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
t = r["tallyroot"]["median"]
for k in ("tallyroot", "gdu", "du", "ncdu"):
    m = r[k]["median"]
    print(f"  {k:10s} median {m*1000:8.1f} ms   {m/t:5.2f}x tallyroot's time")
PY
  for cmd in "build/release/src/tallyroot scan $target" "gdu --non-interactive --no-progress $target" \
             "du -sb $target" "ncdu -0 -o /dev/null $target"; do
    rss=$( (/usr/bin/time -v $cmd >/dev/null) 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
    printf '  %-10s peak RSS %8d KiB\n' "${cmd%% *}" "$rss"
  done
done
