#!/usr/bin/env node
// Measures the sunburst's per-frame work (engine step + frame + SVG element updates) in headless
// Chromium, at reveal, zooming in and out and hovering, on the demo tree and on a synthetic slice
// near the caps. Prints median, 95th percentile and maximum per frame, in ms.
//
//   node scripts/measure-frames.mjs [--rounds N]
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 3;

const out = mkdtempSync(join(tmpdir(), "tallyroot-frames-"));
await build({
  configFile: false,
  root: here,
  base: "./",
  logLevel: "warn",
  build: { outDir: out, emptyOutDir: true, minify: true, rollupOptions: { input: join(here, "measure-frames.html") } },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = new URL(req.url ?? "/", "http://x").pathname;
  const file = normalize(join(out, path === "/" ? "measure-frames.html" : path));
  if (!file.startsWith(out + sep) || !existsSync(file) || !statSync(file).isFile()) return void res.writeHead(404).end();
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
  res.end(readFileSync(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const url = `http://127.0.0.1:${server.address().port}/`;

const chromiumPath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-gpu", "--disable-quic"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });

try {
  const page = await browser.newPage({ viewport: { width: 900, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => document.title === "ready");
  const fmt = (n) => n.toFixed(2).padStart(6);
  console.log(`chromium ${browser.version()}, ${rounds} round(s) per scenario, chart 640 px`);
  console.log("synthetic-N: N arcs in each of rings 2 to 5 (half as many in ring 1); late = frames more than 20 ms after the previous one");
  console.log("step/frame/apply: mean ms per frame of the engine's step, its frame and the SVG element updates");
  console.log("scenario           phase    frames  median    p95     max  arcs  late  step/frame/apply");
  for (const name of ["demo", "synthetic-300", "synthetic-600"]) {
    for (let r = 0; r < rounds; r++) {
      const result = await page.evaluate((n) => window.measure(n), name);
      for (const [phase, s] of Object.entries(result)) {
        console.log(
          `${(name + " #" + (r + 1)).padEnd(18)} ${phase.padEnd(8)} ${String(s.frames).padStart(6)} ${fmt(s.medianMs)} ${fmt(s.p95Ms)} ${fmt(s.maxMs)} ${String(s.maxArcs).padStart(5)} ${String(s.lateFrames).padStart(5)} ${s.parts ? s.parts.join("/") : ""}`,
        );
      }
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
