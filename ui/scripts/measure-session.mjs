// What the browser-mode measurements share: `tallyroot --serve` started on a free port, Debian's
// chromium opened on it with every bridge command recorded, FOLDER scanned through the home
// screen (offered as the only drive), and a wait for the chart to come to rest.
//
// Each recorded command is { command, args, start, end, input, init }: the start of the request
// that carried it and the end of that request's answer (performance.now), and what to send to ask
// it once more on its own.
import { spawn, execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

/** The numeric value after `--name`, or `fallback`. */
export function option(argv, name, fallback) {
  const at = argv.indexOf(name);
  return at >= 0 ? Number(argv[at + 1]) || fallback : fallback;
}

export const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

/** "median (max M)" of the rows' field `key`. */
export const spread = (rows, key) => `${median(rows.map((r) => r[key])).toFixed(1)} (max ${Math.max(...rows.map((r) => r[key])).toFixed(1)})`;

function startServer(program) {
  const server = spawn(program, ["--serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = new Promise((ok, fail) => {
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk;
      const found = seen.match(/http:\/\/127\.0\.0\.1:\d+\/\S*/);
      if (found) ok(found[0]);
    });
    server.on("exit", () => fail(new Error("the program ended before printing its address")));
  });
  return { server, url };
}

/** Records every bridge command, and offers `drive` as the only drive (in the page). */
function recorder({ drive, apparent }) {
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
    sent.forEach((c, i) =>
      window.__answers.push({ command: c.command, args: c.args, ok: answers[i]?.ok, error: answers[i]?.error, start, end, input, init: { ...init, body: JSON.stringify(c) } }),
    );
    return new Response(JSON.stringify(Array.isArray(body) ? out : out[0]), { headers: { "content-type": "application/json" } });
  };
}

/**
 * Runs `body(session)` on a page of `program` that has scanned `folder`, and ends the browser and
 * the program afterwards. session: { browser, page, atRest }.
 */
export async function withScannedPage(program, folder, apparent, body) {
  const { server, url } = startServer(program);
  let browser;
  try {
    const address = await url;
    const chromiumPath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
    const args = ["--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-quic"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 }, locale: "nl-NL" });
    await page.addInitScript(recorder, { drive: folder, apparent });
    await page.goto(address);
    const card = page.locator('ul[aria-label="Kies een schijf"] button[aria-pressed]').first();
    await card.waitFor();
    if ((await card.getAttribute("aria-pressed")) !== "true") await card.click();
    await page.getByRole("button", { name: "Scannen", exact: true }).click();
    // The chart is at rest once its probe has said so eight times in a row.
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
    return await body({ browser, page, atRest });
  } finally {
    await browser?.close();
    server.kill();
  }
}

/** The commands recorded, less what it takes to send them again. */
export const recorded = (page) => page.evaluate(() => window.__answers.map(({ input, init, ...x }) => x));

/** Sends the recorded commands from index `from` on once more, one at a time: "command ms; ...". */
export const askedAlone = (page, from) =>
  page.evaluate(async (from) => {
    const out = [];
    for (const x of window.__answers.slice(from)) {
      const t = performance.now();
      await (await window.fetch(x.input, x.init)).text();
      out.push(`${x.command} ${(performance.now() - t).toFixed(1)}`);
    }
    return out.join("; ");
  }, from);
