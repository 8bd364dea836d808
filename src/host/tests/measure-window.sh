#!/usr/bin/env bash
# Measures the desktop window under a private Xvfb (figures, not a test):
#  - start to first paint: from the program's main() to the page's first
#    contentful paint, and to the home screen showing its drive cards;
#  - resident memory of the program (UI process + its web view processes)
#    with the page loaded and idle, and after a scan of /usr.
# Usage: measure-window.sh BUILD_DIR [RUNS]
set -euo pipefail
build="${1:?build directory}"
runs="${2:-10}"
probe="$build/src/host/tests/host_window_tests"
program="$build/src/tallyroot"
source "$(dirname "$0")/private-xvfb.sh"

cat > "$work/paint.js" <<'JS'
const list = () => document.querySelector('ul[aria-label="Kies een schijf"], ul[aria-label="Choose a drive"]');
while (!(list() && list().querySelectorAll("li").length >= 2 && list().textContent.includes("/"))) {
  await new Promise((r) => requestAnimationFrame(r));
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const now = performance.timeOrigin + performance.now();
const fcp = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
return { firstPaint: fcp ? Math.round(performance.timeOrigin + fcp.startTime - window.__probeStart) : null,
         home: Math.round(now - window.__probeStart) };
JS

echo "start to first paint, $runs runs (ms):"
for i in $(seq "$runs"); do
  "$probe" --probe "$work/data" < "$work/paint.js" 2>/dev/null
done | tee "$work/paint.txt"
node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
const median = (k) => { const v = rows.map((r) => r[k]).filter((x) => x !== null).sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
console.log(`median: first contentful paint ${median("firstPaint")} ms, home screen with drives ${median("home")} ms`);
' "$work/paint.txt"

rss_tree() {  # resident kB of a process and all its descendants
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" || true); do
    if [[ "$pid" != "$1" ]]; then total=$((total + $(rss_tree "$pid"))); continue; fi
    total=$((total + $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
own_rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
# proportional set size of a process and its descendants (shared pages split)
pss_tree() {
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" || true); do
    if [[ "$pid" != "$1" ]]; then total=$((total + $(pss_tree "$pid"))); continue; fi
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

XDG_DATA_HOME="$work/xdg" "$program" >/dev/null 2>&1 &
app=$!
sleep 8
echo "tallyroot window, page loaded and idle: UI process $(( $(own_rss $app) / 1024 )) MiB," \
     "with its web view processes $(( $(rss_tree $app) / 1024 )) MiB (proportional: $(( $(pss_tree $app) / 1024 )) MiB)"
kill $app; wait $app 2>/dev/null || true

cat > "$work/scan.js" <<'JS'
const host = window.tallyrootHost;
const done = new Promise((resolve) => host.listen("scan-done", resolve));
await host.invoke("start_scan", { path: "/usr" });
const result = await done;
await host.invoke("get_view", { id: 0, depth: 5, minRatio: 0.0005 });
await host.invoke("get_children", { id: 0, offset: 0, limit: 50 });
await host.invoke("get_largest", { id: 0, limit: 50 });
await new Promise((r) => setTimeout(r, 6000));
return { files: result.files, dirs: result.dirs, elapsedMs: result.elapsedMs };
JS
"$probe" --probe "$work/data" < "$work/scan.js" > "$work/scan.txt" 2>/dev/null &
p=$!
# The page loads in about a second and the scan takes well under one; the
# script then idles for six seconds, in which the sample is taken.
sleep 5
last_own=$(own_rss $p); last_tree=$(rss_tree $p); last_pss=$(pss_tree $p)
wait $p
echo "after scanning /usr ($(cat "$work/scan.txt")): UI process $((last_own / 1024)) MiB," \
     "with its web view processes $((last_tree / 1024)) MiB (proportional: $((last_pss / 1024)) MiB)"
