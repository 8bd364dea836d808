#!/usr/bin/env bash
# Measures zooming the ring chart in the desktop window under a private Xvfb
# (figures, not a test). The window scans FOLDER through its home screen, then
# zooms into the largest folder of the first ring and back out, ROUNDS times,
# recording every animation frame from the click until the chart rests.
# Prints, per direction: startMs, from the click to the first frame in which
# the arcs move; zoomMs, to the last frame in which they move (the zoom in
# place); restMs, to the chart at rest, which includes the highlight of the
# arc that came to lie under the still pointer; and the gaps between frames
# (over33AfterMove: those over 33 ms that ended after the arcs' last move).
# Then the same ROUNDS again with the pointer taken off the chart right after
# each click ("inOff", "outOff"): their restMs is the zoom's own rest, without
# the highlight.
# Usage: measure-zoom.sh BUILD_DIR [FOLDER] [ROUNDS] [SNAPSHOT.png]
# NO_BLUR=1 turns every backdrop filter off first, to see what the blur costs.
# PAGE_CSS='...' adds a style sheet first, to see what a part of the page costs
# (PAGE_CSS='#results-list { visibility: hidden }' leaves the rows unpainted).
set -euo pipefail
build="${1:?build directory}"
folder="${2:-/usr}"
rounds="${3:-4}"
snapshot="${4:-}"
probe="$build/src/host/tests/host_window_tests"
source "$(dirname "$0")/private-xvfb.sh"

cat > "$work/zoom.js" <<JS
const rounds = $rounds;
const noBlur = ${NO_BLUR:-0};
JS
node -e 'console.log("const pageCss = " + JSON.stringify(process.argv[1]) + ";")' "${PAGE_CSS:-}" >> "$work/zoom.js"
cat >> "$work/zoom.js" <<'JS'
window.__tallyrootTest = true;
if (pageCss) document.head.append(Object.assign(document.createElement("style"), { textContent: pageCss }));
if (noBlur) document.head.append(Object.assign(document.createElement("style"), { textContent: "* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }" }));
const frame = () => new Promise((r) => requestAnimationFrame(r));
const until = async (f, what = "the page") => {
  const end = performance.now() + 60000;
  while (!f()) {
    if (performance.now() > end) throw new Error("gave up waiting for " + what);
    await frame();
  }
};
const chart = () => window.__tallyrootArcs?.();
const driveCard = () => [...document.querySelectorAll('ul[aria-label] button[aria-pressed]')][0];
await until(driveCard, "the drive");
const card = driveCard();
if (card.getAttribute("aria-pressed") !== "true") card.click();
await until(() => card.getAttribute("aria-pressed") === "true", "the drive to be selected");
[...document.querySelectorAll("button")].find((b) => ["Scannen", "Scan"].includes(b.textContent.trim())).click();
await until(() => chart() && chart().arcs.length > 0, "the chart");
const rest = async () => { let n = 0; while (n < 10) { await frame(); n = chart().idle ? n + 1 : 0; } };
await rest();
const canvas = () => document.querySelector("canvas[role=img]");
const click = (x, y, off) => {
  const box = canvas().getBoundingClientRect();
  const at = { clientX: box.left + box.width / 2 + x, clientY: box.top + box.height / 2 + y, bubbles: true };
  canvas().dispatchEvent(new PointerEvent("pointermove", at));
  canvas().dispatchEvent(new MouseEvent("click", at));
  if (off) canvas().dispatchEvent(new PointerEvent("pointerout", { ...at, relatedTarget: document.body }));
};
// Records frame times from the click until the chart has rested for a while.
// The arcs' places, without their colours, lift and brightening.
const places = () => chart().arcs.map((a) => `${a.key}:${a.a0.toFixed(4)},${a.a1.toFixed(4)},${a.r0.toFixed(2)},${a.r1.toFixed(2)}`).join(" ");
const zoom = async (x, y, off = false) => {
  const times = [];
  const moves = [];
  let on = true;
  let last = places();
  const record = (t) => {
    times.push(t);
    const now = places();
    if (now !== last) moves.push(performance.now());
    last = now;
    if (on) requestAnimationFrame(record);
  };
  requestAnimationFrame(record);
  await frame();
  const start = performance.now();
  moves.length = 0;
  click(x, y, off);
  await until(() => !chart().idle || moves.length > 0, "the zoom to start");
  await until(() => moves.length > 0 && chart().idle, "the zoom to end");
  const end = performance.now();
  on = false;
  const kept = times.slice(1).map((t, i) => [t - times[i], t]).filter(([, t], i) => t > start && times[i] < end);
  const gaps = kept.map(([g]) => g);
  // Frames over 33 ms that ended after the arcs' last move: the rest after the zoom.
  const lastMove = moves[moves.length - 1];
  const longAfter = kept.filter(([g, t]) => g > 33 && t > lastMove).length;
  const longAt = kept.filter(([g]) => g > 33).map(([g, t]) => `${Math.round(t - start)}:${Math.round(g)}`);
  return { ms: lastMove - start, startMs: moves[0] - start, restMs: end - start, gaps, longAfter, longAt };
};
const results = { in: [], out: [], inOff: [], outOff: [] };
// The two ways alternate round by round, so that both see the page as warm (the first zooms of a
// page run slower than the later ones, whichever way they are made).
for (let r = 0; r < rounds; r++) {
  for (const off of [false, true]) {
    const ring1 = chart().arcs.filter((a) => a.ring === 1 && a.fill !== "rest");
    const arc = ring1.sort((a, b) => (b.a1 - b.a0) - (a.a1 - a.a0))[0];
    const mid = (arc.a0 + arc.a1) / 2, rad = (arc.r0 + arc.r1) / 2;
    results[off ? "inOff" : "in"].push(await zoom(arc.tx + rad * Math.sin(mid), arc.ty - rad * Math.cos(mid), off));
    await rest();
    results[off ? "outOff" : "out"].push(await zoom(0, 0, off));
    await rest();
  }
}
const summary = {};
for (const [k, runs] of Object.entries(results)) {
  const gaps = runs.flatMap((r) => r.gaps).sort((a, b) => a - b);
  const q = (p) => gaps[Math.min(gaps.length - 1, Math.floor(p * gaps.length))];
  summary[k] = {
    startMs: runs.map((r) => Math.round(r.startMs)),
    zoomMs: runs.map((r) => Math.round(r.ms)),
    restMs: runs.map((r) => Math.round(r.restMs)),
    frames: gaps.length,
    medianMs: +q(0.5).toFixed(1),
    p95Ms: +q(0.95).toFixed(1),
    maxMs: +gaps[gaps.length - 1].toFixed(1),
    over33: gaps.filter((g) => g > 33).length,
    over33AfterMove: runs.reduce((n, r) => n + r.longAfter, 0),
    // Per zoom, the frames over 33 ms: when each ended (ms after the click) and how long it took.
    long: runs.map((r) => r.longAt.join(" ")),
  };
}
return summary;
JS

args=(--probe "$work/data" --drive "$folder")
[[ -n "$snapshot" ]] && args+=(--snapshot "$snapshot")
"$probe" "${args[@]}" < "$work/zoom.js" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
