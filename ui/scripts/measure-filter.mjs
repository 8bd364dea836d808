#!/usr/bin/env node
// Measures, in the browser mode, the time from the last key stroke in the filter bar's name field
// until the filtered screen's answers have arrived (crumbs, contents, largest files and category
// totals, then the chart's slice), in Debian's chromium on `tallyroot --serve`. The program scans
// FOLDER through the home screen, which is offered as the only drive; then each PATTERN is typed
// into the filter bar at a typist's pace (DELAY ms between keys) and the filter cleared again, ROUNDS
// times. Times are taken in the page (performance.now): from the last keydown to the end of each
// answer's body that follows the last set_filter.
//
//   node scripts/measure-filter.mjs PROGRAM FOLDER [--rounds N] [--delay MS] [--apparent] [PATTERN...]
// --apparent scans for the files' lengths (a tree of empty or sparse files, as bench/make_tree
// writes, has no disk usage to chart). The patterns default to "*.iso", "backup" and "*.mp4".
import { askedAlone, option, recorded, spread, withScannedPage } from "./measure-session.mjs";

const [program, folder] = process.argv.slice(2);
if (!program || !folder) {
  console.error("usage: measure-filter.mjs PROGRAM FOLDER [--rounds N] [--delay MS] [--apparent] [PATTERN...]");
  process.exit(2);
}
const rounds = option(process.argv, "--rounds", 5);
const apparent = process.argv.includes("--apparent");
const delay = option(process.argv, "--delay", 120);
const patterns = [];
for (let i = 4; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--rounds" || a === "--delay") i++;
  else if (!a.startsWith("--")) patterns.push(a);
}
if (patterns.length === 0) patterns.push("*.iso", "backup", "*.mp4");

await withScannedPage(program, folder, apparent, async ({ browser, page, atRest }) => {
  await page.evaluate(() => window.addEventListener("keydown", () => (window.__keyAt = performance.now()), { capture: true }));
  const field = page.getByRole("textbox", { name: "Naam of patroon" });
  const rows = [];
  for (let r = 0; r < rounds; r++) {
    for (const pattern of patterns) {
      await page.keyboard.press("Control+f");
      await field.waitFor();
      await field.focus();
      await page.evaluate(() => (window.__answers.length = 0));
      await page.keyboard.type(pattern, { delay });
      // The last set_filter is the whole pattern's; the screen's answers follow it.
      await page
        .waitForFunction(
        (p) => {
          const a = window.__answers;
          const i = a.findLastIndex((x) => x.command === "set_filter" && x.args?.name === p);
          return i >= 0 && a.slice(i).some((x) => x.command === "get_view");
        },
          pattern,
          { timeout: Number(process.env.FILTER_WAIT_MS) || 120_000 },
        )
        .catch(async (e) => {
          console.error(`no answers after "${pattern}":`, await page.evaluate(() => JSON.stringify(window.__answers.map((x) => [x.command, x.args]))));
          throw e;
        });
      const all = await recorded(page);
      const at = await page.evaluate(() => window.__keyAt);
      const from = all.findLastIndex((x) => x.command === "set_filter" && x.args?.name === pattern);
      const after = all.slice(from);
      if (process.env.SHOW_ANSWERS)
        console.log(pattern, after.map((a) => `${a.command} +${(a.start - at).toFixed(1)} ${(a.end - a.start).toFixed(1)}`).join("; "));
      const of = (command) => after.find((a) => a.command === command);
      const lists = ["get_crumbs", "get_children", "get_largest", "get_categories"].map(of);
      const set = after[0];
      const sets = all.filter((x) => x.command === "set_filter");
      rows.push({
        pattern,
        sets: sets.length,
        cancelled: sets.filter((x) => x.ok === false).length,
        wait: set.start - at,
        filter: set.end - set.start,
        lists: Math.max(...lists.map((a) => a.end)) - at,
        view: of("get_view").end - at,
      });
      // The host's own pace: the same questions again, one at a time, with the page idle.
      if (process.env.SHOW_ANSWERS) console.log(pattern, "one at a time, page idle:", await askedAlone(page, from));
      await atRest();
      if (process.env.SHOT && rows.length === 1) await page.screenshot({ path: process.env.SHOT });
      // Escape closes the bar, a second one clears the filter.
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await page.getByTestId("filter-band").waitFor({ state: "detached" });
      await atRest();
    }
  }
  console.log(`chromium ${browser.version()}, ${folder}, ${rounds} round(s), ${delay} ms between keys`);
  for (const pattern of patterns) {
    const these = rows.filter((r) => r.pattern === pattern);
    const f = (k) => spread(these, k);
    console.log(
      `${pattern}: ${f("sets")} set_filter per pattern, ${f("cancelled")} refused (superseded); last key to the last set_filter sent ${f("wait")} ms, ` +
        `its answer ${f("filter")} ms; last key to the four list answers ${f("lists")} ms; to the slice ${f("view")} ms`,
    );
  }
});
