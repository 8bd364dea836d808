#!/usr/bin/env node
// Measures the sunburst's per-frame work (engine step + frame + painting) in headless Chromium, at
// reveal, zooming in and out and hovering, on the demo tree and on a synthetic slice near the caps.
// Prints median and 95th percentile per frame, in ms.
//
// Columns, per frame, with the page's own stylesheet loaded:
// - script: the chart's work inside the animation-frame callback (engine step, frame, painting calls);
// - +layout: that script plus the style recalculation and layout it causes, forced by reading a
//   bounding box at the end of the callback (paint, commit and raster are not in it).
// --trace runs each scenario once more under Chromium's tracing and prints, per phase, the whole
// frame (the main-thread task that ran it: script, style, layout, paint and commit, where a canvas
// is rasterized; plus the raster of the page's tiles on other threads), median and 95th
// percentile; the same for the main-thread task alone; and the mean ms per frame of each part.
// Tracing itself slows the page somewhat.
//
// --ref REV measures the painter as it stands in that git revision instead of the tree's.
//
//   node scripts/measure-frames.mjs [--rounds N] [--trace] [--dpr 1|2] [--scenario demo|synthetic-300|synthetic-600] [--ref REV]
import tailwindcss from "@tailwindcss/vite";
import { openHarness } from "./harness-page.mjs";
import { referencePainter } from "./reference-painter.mjs";

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 3;
const trace = process.argv.includes("--trace");
const dpr = Number(process.argv[process.argv.indexOf("--dpr") + 1]) || 1;
const only = process.argv.includes("--scenario") ? process.argv[process.argv.indexOf("--scenario") + 1] : null;
const ref = process.argv.includes("--ref") ? process.argv[process.argv.indexOf("--ref") + 1] : null;

const { browser, page, close } = await openHarness({
  vite: { plugins: ref ? [tailwindcss(), referencePainter(ref, true)] : [tailwindcss()] },
  viewport: { width: 900, height: 900 },
  dpr,
});

try {
  const fmt = (n) => n.toFixed(2).padStart(6);
  console.log(`chromium ${browser.version()}, ${rounds} round(s) per scenario, chart 640 px, device pixel ratio ${dpr}, painter of ${ref ?? "the tree"}`);
  console.log("synthetic-N: N arcs in each of rings 2 to 5 (half as many in ring 1); late = frames more than 20 ms after the previous one");
  console.log("script = step + frame + painting calls; +layout = script + the style and layout it causes (forced)");
  console.log("step/frame/paint: mean ms per frame of the engine's step, its frame and the painting calls");
  console.log("scenario           phase    frames  script median/p95  +layout median/p95   arcs  late  step/frame/paint");
  for (const name of ["demo", "synthetic-300", "synthetic-600"].filter((n) => !only || n === only)) {
    for (let r = 0; r < rounds; r++) {
      const result = await page.evaluate((n) => window.measure(n), name);
      for (const [phase, s] of Object.entries(result)) {
        console.log(
          `${(name + " #" + (r + 1)).padEnd(18)} ${phase.padEnd(8)} ${String(s.frames).padStart(6)}   ${fmt(s.medianMs)} ${fmt(s.p95Ms)}      ${fmt(s.layoutMedianMs)} ${fmt(s.layoutP95Ms)}   ${String(s.maxArcs).padStart(5)} ${String(s.lateFrames).padStart(5)}  ${s.parts.join("/")}`,
        );
      }
    }
    if (trace) await traced(page, name);
  }
} finally {
  await close();
}

/**
 * One more run of a scenario under Chromium's tracing. Per phase, over the animation frames:
 * - frame: the whole frame, that is the main-thread task that ran the frame (the animation-frame
 *   callback, style, layout, paint, and the commit, which rasterizes a canvas) plus the raster
 *   work on other threads (tiles of the page's elements) that started before the next frame;
 *   median and 95th percentile;
 * - the mean ms per frame of the lifecycle events in the main task, and of that raster.
 */
async function traced(page, name) {
  await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink"] });
  const result = await page.evaluate((n) => window.measure(n), name);
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const onMain = (e) => main && e.pid === main.pid && e.tid === main.tid;
  // The harness stamps the start and end of every phase.
  const stamps = events.filter((e) => onMain(e) && e.name === "TimeStamp").map((e) => e.ts).sort((a, b) => a - b);
  const tasks = events.filter((e) => onMain(e) && e.ph === "X" && e.name === "RunTask");
  const rasters = events.filter((e) => e.ph === "X" && e.name === "RasterTask").sort((a, b) => a.ts - b.ts);
  const wanted = ["FunctionCall", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Commit"];
  console.log(`  trace ${name}: whole frame median/p95 | main task median/p95 | mean ms per frame: ${wanted.join(" ")} raster`);
  Object.entries(result).forEach(([phase, s], i) => {
    const from = stamps[2 * i];
    const to = stamps[2 * i + 1];
    const within = (e) => e.ph === "X" && e.ts >= from && e.ts <= to;
    const sums = new Map(wanted.map((w) => [w, 0]));
    const frameTasks = [];
    for (const e of events) {
      if (!within(e) || !onMain(e)) continue;
      if (sums.has(e.name)) sums.set(e.name, sums.get(e.name) + e.dur / 1000);
      if (e.name === "FireAnimationFrame") {
        const task = tasks.find((t) => t.ts <= e.ts && t.ts + t.dur >= e.ts + e.dur);
        if (task && frameTasks.at(-1) !== task) frameTasks.push(task);
      }
    }
    const mainMs = [];
    const wholeMs = [];
    let raster = 0;
    frameTasks.forEach((task, k) => {
      const next = k + 1 < frameTasks.length ? frameTasks[k + 1].ts : to;
      let r = 0;
      for (const e of rasters) if (e.ts >= task.ts && e.ts < next) r += e.dur / 1000;
      raster += r;
      mainMs.push(task.dur / 1000);
      wholeMs.push(task.dur / 1000 + r);
    });
    const q = (xs, p) => {
      const v = [...xs].sort((a, b) => a - b);
      return v.length ? v[Math.min(v.length - 1, Math.floor(p * v.length))] : NaN;
    };
    const f = (n) => n.toFixed(2).padStart(6);
    const means = [...wanted.map((w) => sums.get(w)), raster].map((m) => (m / s.frames).toFixed(2).padStart(5)).join(" ");
    console.log(`    ${phase.padEnd(8)} ${f(q(wholeMs, 0.5))} ${f(q(wholeMs, 0.95))} | ${f(q(mainMs, 0.5))} ${f(q(mainMs, 0.95))} | ${means}`);
  });
}
