#!/usr/bin/env node
// Paints every frame of the frame scenes (demo, synthetic slices; reveal, zoom, hover) with the
// chart's painter as it stands in a git revision (default: main) and as it stands in the tree,
// in headless Chromium, in the light and the dark theme, and compares the two canvases' pixels.
// Prints per phase: frames, frames that differ, the largest difference of one channel as read
// back (colour unpremultiplied, so one level of a faint pixel's stored colour reads as many),
// the same with the colour weighted by alpha (what it adds on screen), and the most pixels that
// differ in one frame (all, and by more than 2 weighted levels of 255).
// Exits 1 when a weighted difference exceeds --tolerance levels (default 3: the rounding of a
// layer copied over what lies beneath, at the edges of shapes).
//
//   node scripts/compare-frames.mjs [--ref REV] [--dpr 1|2] [--scenario demo|synthetic-300|synthetic-600] [--tolerance N]
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";
import { referencePainter } from "./reference-painter.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, fallback) => (process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : fallback);
const ref = arg("--ref", "main");
const dpr = Number(arg("--dpr", "1")) || 1;
const only = arg("--scenario", null);
const tolerance = Number(arg("--tolerance", "3"));

const out = mkdtempSync(join(tmpdir(), "tallyroot-compare-"));
await build({
  configFile: false,
  root: here,
  base: "./",
  logLevel: "warn",
  plugins: [referencePainter(ref)],
  build: { outDir: out, emptyOutDir: true, minify: false, rollupOptions: { input: join(here, "measure-frames.html") } },
  // The page's entry is the compare harness, served under the measure page's name.
  resolve: { alias: { "./measure-frames.harness.ts": join(here, "compare-frames.harness.ts") } },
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

let worst = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 700 }, deviceScaleFactor: dpr });
  await page.goto(url);
  await page.waitForFunction(() => document.title === "ready");
  console.log(`chromium ${browser.version()}, reference ${ref}, device pixel ratio ${dpr}`);
  console.log("scene              theme phase    frames differing maxChannel maxShown maxPixels >2");
  for (const name of ["demo", "synthetic-300", "synthetic-600"].filter((n) => !only || n === only)) {
    for (const theme of [0, 1]) {
      const result = await page.evaluate(([n, t, r]) => window.play(n, t, r), [name, theme, dpr]);
      for (const [phase, d] of Object.entries(result)) {
        worst = Math.max(worst, d.maxShown);
        console.log(
          `${name.padEnd(18)} ${(theme ? "dark" : "light").padEnd(5)} ${phase.padEnd(8)} ${String(d.frames).padStart(6)} ${String(d.differing).padStart(9)} ${String(d.maxChannel).padStart(10)} ${d.maxShown.toFixed(1).padStart(8)} ${String(d.maxPixels).padStart(9)} ${String(d.maxPixelsOver2).padStart(5)}`,
        );
      }
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
process.exit(worst > tolerance ? 1 : 0);
