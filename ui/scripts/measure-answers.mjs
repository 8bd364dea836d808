#!/usr/bin/env node
// Measures, in the browser mode, the time from a click on an arc until the new focus's answers
// have arrived (crumbs, contents, largest files and category totals, then the chart's slice), in
// Debian's chromium on `tallyroot --serve`. The program scans FOLDER through the home screen, which
// is offered as the only drive; then the largest folder of the first ring is clicked and the chart
// zoomed back out, ROUNDS times. The pointer moves onto the arc first and the chart settles, as
// under a user's hand. Times are taken in the page (performance.now): from the click event to the
// end of each answer's body.
//
//   node scripts/measure-answers.mjs PROGRAM FOLDER [--rounds N] [--apparent] [--trace FILE]
// --trace writes a Chromium trace of the first click (zoom in) to FILE, and prints the main
// thread's longest tasks in it.
// --apparent scans for the files' lengths (a tree of empty or sparse files, as bench/make_tree
// writes, has no disk usage to chart).
// With SHOW_ANSWERS=1 it also prints, per click, each command: its start after the click and its length.
import { option, spread, withScannedPage } from "./measure-session.mjs";

const [program, folder] = process.argv.slice(2);
if (!program || !folder) {
  console.error("usage: measure-answers.mjs PROGRAM FOLDER [--rounds N] [--apparent] [--trace FILE]");
  process.exit(2);
}
const rounds = option(process.argv, "--rounds", 5);
const apparent = process.argv.includes("--apparent");
const traceTo = process.argv.includes("--trace") ? process.argv[process.argv.indexOf("--trace") + 1] : null;

await withScannedPage(program, folder, apparent, async ({ browser, page, atRest }) => {
  await page.evaluate(() => {
    const canvas = document.querySelector("canvas[role=img]");
    canvas.addEventListener("click", () => (window.__clickAt = performance.now()), { capture: true });
  });
  if (process.env.SHOW_ANSWERS) {
    // The server's own pace: the same questions about the root, one at a time, with the page idle.
    const alone = await page.evaluate(async () => {
      const out = [];
      for (const a of ["get_crumbs", "get_children", "get_largest", "get_categories", "get_view"].map((c) => window.__answers.find((x) => x.command === c)).filter(Boolean)) {
        const t = performance.now();
        await (await window.fetch(a.input, a.init)).text();
        out.push(`${a.command} ${(performance.now() - t).toFixed(1)}`);
      }
      return out;
    });
    console.log("one at a time, page idle:", alone.join("; "));
  }
  const box = await page.locator("canvas[role=img]").boundingBox();
  const rows = [];
  for (let r = 0; r < rounds; r++) {
    const arc = await page.evaluate(() => {
      const arcs = window.__tallyrootArcs().arcs.filter((a) => a.ring === 1 && a.fill !== "rest");
      return arcs.sort((a, b) => b.a1 - b.a0 - (a.a1 - a.a0))[0];
    });
    const mid = (arc.a0 + arc.a1) / 2;
    const rad = (arc.r0 + arc.r1) / 2;
    for (const [x, y] of [
      [arc.tx + rad * Math.sin(mid), arc.ty - rad * Math.cos(mid)],
      [0, 0],
    ]) {
      // A user's pointer reaches the arc before the click: the hover it starts has settled by then.
      await page.mouse.move(box.x + box.width / 2 + x, box.y + box.height / 2 + y);
      await atRest();
      await page.evaluate(() => (window.__answers.length = 0));
      const tracing = traceTo && rows.length === 0;
      if (tracing) await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "v8.execute"] });
      await page.mouse.click(box.x + box.width / 2 + x, box.y + box.height / 2 + y);
      await page.waitForFunction(() => window.__answers.some((a) => a.command === "get_view"), undefined, {
        timeout: 60_000,
      });
      if (tracing) await writeTrace(await browser.stopTracing());
      const got = await page.evaluate(() => ({ at: window.__clickAt, answers: window.__answers.map(({ input, init, ...a }) => a) }));
      if (process.env.SHOW_ANSWERS) console.log(got.answers.map((a) => `${a.command} +${(a.start - got.at).toFixed(1)} ${(a.end - a.start).toFixed(1)}`).join("; "));
      const of = (command) => got.answers.find((a) => a.command === command);
      const lists = ["get_crumbs", "get_children", "get_largest", "get_categories"].map(of);
      rows.push({
        direction: x === 0 && y === 0 ? "out" : "in",
        lists: Math.max(...lists.map((a) => a.end)) - got.at,
        largest: of("get_largest").end - of("get_largest").start,
        view: of("get_view").end - got.at,
      });
      await atRest();
    }
  }
  console.log(`chromium ${browser.version()}, ${folder}, ${rounds} round(s)`);
  for (const direction of ["in", "out"]) {
    const these = rows.filter((r) => r.direction === direction);
    const f = (k) => spread(these, k);
    console.log(
      `zoom ${direction}: click to the four list answers ${f("lists")} ms; get_largest alone ${f("largest")} ms; click to the slice ${f("view")} ms`,
    );
  }
});

/** Saves a trace and prints the main thread's longest tasks with what ran in them. */
async function writeTrace(buffer) {
  const { writeFileSync } = await import("node:fs");
  writeFileSync(traceTo, buffer);
  const events = JSON.parse(buffer.toString()).traceEvents;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const onMain = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === "X");
  const tasks = onMain.filter((e) => e.name === "RunTask" && e.dur > 2000).sort((a, b) => a.ts - b.ts);
  for (const t of tasks) {
    const inside = onMain
      .filter((e) => e !== t && e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur && e.dur > 1000)
      .map((e) => `${e.name}${e.args?.data?.functionName ? "(" + e.args.data.functionName + ")" : ""}${e.args?.data?.type ? "[" + e.args.data.type + "]" : ""} ${(e.dur / 1000).toFixed(1)}`);
    console.log(`task at ${((t.ts - tasks[0].ts) / 1000).toFixed(1)} ms: ${(t.dur / 1000).toFixed(1)} ms: ${inside.join(", ")}`);
  }
}
