#!/usr/bin/env bash
# Measures, under a private Xvfb, the time from starting the window with a
# folder named (as `tallyroot FOLDER` does) to its chart drawn in full, and
# where that time goes (figures, not a test). Every time is in ms from the
# start of the program; the median of RUNS runs is printed per step:
#   window        GTK is up and the window is about to be made
#   navigation    the web process runs and the page's navigation starts
#   response      the page's HTML has arrived
#   script        the page's script starts
#   backend       the page's backend is loaded (the host's part of it is a
#                 chunk of its own)
#   domContent    the document is parsed and its deferred scripts have run
#   firstPaint    the page's first contentful paint
#   get_start_folder, start_scan, get_view
#                 the first arrival of each command: the page asks for the
#                 folder, starts its scan, and (once the scan is done and the
#                 results screen is up) asks for the chart's slice
#   scanDone      the page has the scan's done event
#   chartStart    the chart's first frame with the scan's result
#   chartDrawn    the chart's entrance has ended: drawn in full, at rest
# Usage: measure-startup.sh BUILD_DIR [FOLDER] [RUNS]
set -euo pipefail
build="${1:?build directory}"
folder="${2:-/usr}"
runs="${3:-5}"
probe="$build/src/host/tests/host_window_tests"
source "$(dirname "$0")/private-xvfb.sh"

cat > "$work/start.js" <<'JS'
const mark = (name) => performance.getEntriesByName(name)[0];
const end = performance.now() + 60000;
while (!mark("tallyroot:chart-drawn")) {
  if (performance.now() > end) throw new Error("the chart was never drawn in full");
  await new Promise((r) => requestAnimationFrame(r));
}
const at = (t) => (t === undefined || t === null ? null : Math.round(performance.timeOrigin + t - window.__probeStart));
const nav = performance.getEntriesByType("navigation")[0];
const fcp = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
return {
  navigation: at(0),
  response: at(nav?.responseEnd),
  script: at(mark("tallyroot:script")?.startTime),
  backend: at(mark("tallyroot:backend")?.startTime),
  domContent: at(nav?.domContentLoadedEventEnd),
  firstPaint: at(fcp?.startTime),
  scanDone: at(mark("tallyroot:scan-done")?.startTime),
  chartStart: at(mark("tallyroot:chart-start")?.startTime),
  chartDrawn: at(mark("tallyroot:chart-drawn")?.startTime),
};
JS

for i in $(seq "$runs"); do
  rm -rf "$work/data" "$work/data-cache"
  out="$("$probe" --probe "$work/data" --start "$folder" < "$work/start.js" 2>"$work/err")" || { cat "$work/err" >&2; exit 1; }
  node -e '
    const row = JSON.parse(process.argv[1]);
    for (const line of require("fs").readFileSync(process.argv[2], "utf8").split("\n")) {
      const m = /^probe-command (\S+) (\d+)$/.exec(line);
      if (m) row[m[1]] = +m[2];
    }
    console.log(JSON.stringify(row));
  ' "$out" "$work/err"
done | tee "$work/runs.txt"
node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
const order = ["window", "navigation", "response", "script", "backend", "domContent", "firstPaint", "get_start_folder", "start_scan", "scanDone", "get_view", "chartStart", "chartDrawn"];
console.log("median of " + rows.length + " runs, ms from the start of the program:");
for (const k of order) {
  const v = rows.map((r) => r[k]).filter((x) => typeof x === "number").sort((a, b) => a - b);
  if (v.length) console.log(`  ${k.padEnd(17)} ${String(v[Math.floor(v.length / 2)]).padStart(6)}   (${v[0]}-${v[v.length - 1]})`);
}
' "$work/runs.txt"
