#!/usr/bin/env bash
# Compares a full tallyroot scan (tree built) with gdu, du and ncdu, in one
# hyperfine session with a warm cache, on a synthetic tree and on /usr, and
# prints each tool's peak resident memory and tallyroot's bytes per node.
# Every tool counts disk usage and stays on one file system. The floor is
# bench/bare_walk.cpp, a plain parallel walk that looks up every entry and
# keeps nothing; "tallyroot / bare walk" is how far the scan is above it.
# Everything runs on the 8 least busy processors (taskset), or on
# CORES=LIST when set.
#   bench/compare.sh [TREE_DIR]
# TREE_FILES and TREE_FOLDERS set the synthetic tree's size (make_tree's
# defaults: 1,000,000 files in 60,000 folders).
# With BASELINE=path/to/an/older/tallyroot, the two builds are also timed
# against each other, alternating run by run.
set -euo pipefail
cd "$(dirname "$0")/.."
tree_dir="${1:-${TMPDIR:-/tmp}/tallyroot-bench-tree}"
out=bench/out
mkdir -p "$out"

for tool in hyperfine gdu ncdu du /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
[[ -x build/release/src/tallyroot && -x build/release/bench/make_tree && -x build/release/bench/bare_walk ]] || {
  cmake --preset release >/dev/null && cmake --build --preset release -j4 --target tallyroot make_tree bare_walk
}
build/release/bench/make_tree "$tree_dir" ${TREE_FILES:+"$TREE_FILES"} ${TREE_FILES:+${TREE_FOLDERS:+"$TREE_FOLDERS"}}
tallyroot=build/release/src/tallyroot
bare=build/release/bench/bare_walk

# The 8 processors least busy over one second, from /proc/stat.
least_busy_cores() {
  python3 - <<'PY'
import time
def sample():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = list(map(int, f[1:]))
            out[int(f[0][3:])] = (v[3] + v[4], sum(v))
    return out
a = sample(); time.sleep(1); b = sample()
busy = {c: 1 - (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in b if c in a}
print(",".join(str(c) for c in sorted(sorted(busy, key=busy.get)[:8])))
PY
}
cores="${CORES:-$(least_busy_cores)}"
pin="taskset -c $cores"
echo "pinned to processors $cores; $(uptime)"

for target in "$tree_dir" /usr; do
  name="$(basename "$target")"
  echo "== $target"
  $pin hyperfine --warmup 2 --runs 10 --export-json "$out/$name.json" \
    -n tallyroot "$tallyroot scan '$target'" \
    -n "bare walk" "$bare '$target'" \
    -n gdu "gdu -n -p -x '$target'" \
    -n du "du -s -x '$target'" \
    -n ncdu "ncdu -0 -x -o /dev/null '$target'" >/dev/null
  python3 - "$out/$name.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
t = r["tallyroot"]["median"]
for k in ("tallyroot", "bare walk", "gdu", "du", "ncdu"):
    m = r[k]["median"]
    print(f"  {k:10s} median {m*1000:8.1f} ms   {m/t:5.2f}x tallyroot's time")
print(f"  tallyroot / bare walk: {t / r['bare walk']['median']:.2f}x")
PY
  for cmd in "$tallyroot scan $target" "gdu -n -p -x $target" "du -s -x $target" "ncdu -0 -x -o /dev/null $target"; do
    rss=$( ($pin /usr/bin/time -v $cmd >/dev/null) 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
    printf '  %-10s peak RSS %8d KiB\n' "$(basename "${cmd%% *}")" "$rss"
    if [[ "$cmd" == "$tallyroot"* ]]; then
      nodes=$("$tallyroot" scan "$target" | python3 -c 'import json,sys; j=json.load(sys.stdin); print(j["files"]+j["dirs"])')
      printf '  %-10s %8.1f B per node (%d nodes)\n' tallyroot "$(echo "$rss * 1024 / $nodes" | bc -l)" "$nodes"
    fi
  done
  if [[ -n "${BASELINE:-}" ]]; then
    # Alternating runs, so that a change in the machine's load hits both.
    python3 - "$BASELINE" "$tallyroot" "$target" "$cores" <<'PY'
import statistics, subprocess, sys, time
old, new, target, cores = sys.argv[1:5]
pin = ["taskset", "-c", cores]
times = {old: [], new: []}
for cmd in (old, new):
    subprocess.run(pin + [cmd, "scan", target], stdout=subprocess.DEVNULL, check=True)
for _ in range(15):
    for cmd in (old, new):
        start = time.perf_counter()
        subprocess.run(pin + [cmd, "scan", target], stdout=subprocess.DEVNULL, check=True)
        times[cmd].append(time.perf_counter() - start)
o, n = statistics.median(times[old]), statistics.median(times[new])
print(f"  baseline   median {o*1000:8.1f} ms\n  this build median {n*1000:8.1f} ms   {n/o:5.3f}x the baseline's time")
PY
  fi
done

# Saved scans: our export of the synthetic tree, read back by us and by ncdu.
if [[ -x build/release/bench/ncdu_file ]]; then
  saved="$out/tree-ncdu.json"
  rm -f "$saved"
  echo "== ncdu JSON export and import"
  build/release/bench/ncdu_file export "$tree_dir" "$saved" | sed 's/^/  /'
  $pin hyperfine --warmup 2 --runs 10 -N \
    -n tallyroot "build/release/bench/ncdu_file import '$saved'" \
    -n ncdu "ncdu -f '$saved' -o /dev/null" | sed 's/^/  /'
fi
