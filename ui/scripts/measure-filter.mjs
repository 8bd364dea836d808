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
import { spawn, execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

const [program, folder] = process.argv.slice(2);
if (!program || !folder) {
  console.error("usage: measure-filter.mjs PROGRAM FOLDER [--rounds N] [--delay MS] [--apparent] [PATTERN...]");
  process.exit(2);
}
const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 5;
const apparent = process.argv.includes("--apparent");
const delay = Number(process.argv[process.argv.indexOf("--delay") + 1]) || 120;
const patterns = [];
for (let i = 4; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--rounds" || a === "--delay") i++;
  else if (!a.startsWith("--")) patterns.push(a);
}
if (patterns.length === 0) patterns.push("*.iso", "backup", "*.mp4");

const server = spawn(program, ["--serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((ok, fail) => {
  let seen = "";
  server.stdout.on("data", (chunk) => {
    seen += chunk;
    const found = seen.match(/http:\/\/127\.0\.0\.1:\d+\/\S*/);
    if (found) ok(found[0]);
  });
  server.on("exit", () => fail(new Error("the program ended before printing its address")));
});

const chromiumPath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const args = ["--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-quic"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 }, locale: "nl-NL" });
  // Records every bridge command with its start and the end of its answer; offers FOLDER as the
  // only drive.
  await page.addInitScript(({ drive, apparent }) => {
    window.__tallyrootTest = true;
    window.__answers = [];
    const fetchOriginal = window.fetch.bind(window);
    // The bridge sends commands asked together as one array; each is recorded with the start
    // and end of the request that carried it.
    const fake = (c) =>
      c.command === "list_drives" ? { ok: true, value: [{ path: drive, label: drive, total: 0, free: 0, removable: false }] } : null;
    window.fetch = async (input, init) => {
      const body = init && typeof init.body === "string" ? JSON.parse(init.body) : null;
      if (!body) return fetchOriginal(input, init);
      const calls = Array.isArray(body) ? body : [body];
      for (const c of calls) if (c.command === "start_scan" && apparent) c.args = { ...c.args, apparent: true };
      const sent = calls.filter((c) => !fake(c));
      let answers = [];
      const start = performance.now();
      if (sent.length > 0) {
        const response = await fetchOriginal(input, { ...init, body: JSON.stringify(sent.length === 1 && !Array.isArray(body) ? sent[0] : sent) });
        const got = await response.json();
        answers = Array.isArray(got) ? got : [got];
      }
      const end = performance.now();
      let k = 0;
      const out = calls.map((c) => fake(c) ?? answers[k++]);
      for (const c of sent) window.__answers.push({ command: c.command, args: c.args, start, end, input, init: { ...init, body: JSON.stringify(c) } });
      return new Response(JSON.stringify(Array.isArray(body) ? out : out[0]), { headers: { "content-type": "application/json" } });
    };
  }, { drive: folder, apparent });
  await page.goto(url);
  const card = page.locator('ul[aria-label="Kies een schijf"] button[aria-pressed]').first();
  await card.waitFor();
  if ((await card.getAttribute("aria-pressed")) !== "true") await card.click();
  await page.getByRole("button", { name: "Scannen", exact: true }).click();
  const atRest = () =>
    page.waitForFunction(
      () => {
        const w = window;
        const probe = w.__tallyrootArcs?.();
        w.__still = probe && probe.idle ? (w.__still ?? 0) + 1 : 0;
        return w.__still >= 8;
      },
      undefined,
      { polling: 50, timeout: 600_000 },
    );
  await atRest();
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
      const got = await page.evaluate((p) => {
        const a = window.__answers.map(({ input, init, ...x }) => x);
        const i = a.findLastIndex((x) => x.command === "set_filter" && x.args?.name === p);
        return { at: window.__keyAt, sets: a.filter((x) => x.command === "set_filter").length, after: a.slice(i) };
      }, pattern);
      if (process.env.SHOW_ANSWERS)
        console.log(pattern, got.after.map((a) => `${a.command} +${(a.start - got.at).toFixed(1)} ${(a.end - a.start).toFixed(1)}`).join("; "));
      const of = (command) => got.after.find((a) => a.command === command);
      const lists = ["get_crumbs", "get_children", "get_largest", "get_categories"].map(of);
      const set = got.after[0];
      rows.push({
        pattern,
        sets: got.sets,
        wait: set.start - got.at,
        filter: set.end - set.start,
        lists: Math.max(...lists.map((a) => a.end)) - got.at,
        view: of("get_view").end - got.at,
      });
      if (process.env.SHOW_ANSWERS) {
        // The host's own pace: the same questions again, one at a time, with the page idle.
        const alone = await page.evaluate(async (p) => {
          const a = window.__answers;
          const i = a.findLastIndex((x) => x.command === "set_filter" && x.args?.name === p);
          const out = [];
          for (const x of a.slice(i)) {
            const t = performance.now();
            await (await window.fetch(x.input, x.init)).text();
            out.push(`${x.command} ${(performance.now() - t).toFixed(1)}`);
          }
          return out;
        }, pattern);
        console.log(pattern, "one at a time, page idle:", alone.join("; "));
      }
      await atRest();
      if (process.env.SHOT && rows.length === 1) await page.screenshot({ path: process.env.SHOT });
      // Escape closes the bar, a second one clears the filter.
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
      await page.getByTestId("filter-band").waitFor({ state: "detached" });
      await atRest();
    }
  }
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  console.log(`chromium ${browser.version()}, ${folder}, ${rounds} round(s), ${delay} ms between keys`);
  for (const pattern of patterns) {
    const these = rows.filter((r) => r.pattern === pattern);
    const f = (k) => `${median(these.map((r) => r[k])).toFixed(1)} (max ${Math.max(...these.map((r) => r[k])).toFixed(1)})`;
    console.log(
      `${pattern}: ${median(these.map((r) => r.sets))} set_filter per pattern; last key to the last set_filter sent ${f("wait")} ms, ` +
        `its answer ${f("filter")} ms; last key to the four list answers ${f("lists")} ms; to the slice ${f("view")} ms`,
    );
  }
} finally {
  await browser.close();
  server.kill();
}
