// Builds one of the frame scripts' in-page harnesses with Vite, serves it on loopback and opens
// it in Debian's headless chromium, as measure-frames.mjs and compare-frames.mjs both do.
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";

export const here = dirname(fileURLToPath(import.meta.url));

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

/**
 * Builds measure-frames.html with `vite` (extra options: plugins, minify, resolve), serves it, and
 * gives a page of `viewport` at `dpr` on which the harness has said "ready"; `close` ends it all.
 */
export async function openHarness({ vite = {}, minify = true, viewport, dpr }) {
  const out = mkdtempSync(join(tmpdir(), "tallyroot-harness-"));
  await build({
    configFile: false,
    root: here,
    base: "./",
    logLevel: "warn",
    ...vite,
    build: { outDir: out, emptyOutDir: true, minify, rollupOptions: { input: join(here, "measure-frames.html") } },
  });
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    const file = normalize(join(out, path === "/" ? "measure-frames.html" : path));
    if (!file.startsWith(out + sep) || !existsSync(file) || !statSync(file).isFile()) return void res.writeHead(404).end();
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const chromiumPath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-gpu", "--disable-quic"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  const close = async () => {
    await browser.close();
    server.close();
    rmSync(out, { recursive: true, force: true });
  };
  try {
    const page = await browser.newPage({ viewport, deviceScaleFactor: dpr });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => document.title === "ready");
    return { browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
