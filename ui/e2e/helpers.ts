// Shared helpers for the end-to-end tests: serve ui/dist on loopback and drive Debian's chromium.
import { createServer, type Server } from "node:http";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { AddressInfo } from "node:net";
import { fileURLToPath } from "node:url";
import AxeBuilder from "@axe-core/playwright";
import { chromium, type Browser, type BrowserContext, type Locator, type Page } from "playwright-core";
import { afterAll, beforeAll, expect } from "vitest";

const here = fileURLToPath(new URL(".", import.meta.url));
export const DIST = resolve(here, "../dist");
export const SCREENSHOTS = resolve(here, "screenshots");

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".map": "application/json",
  ".json": "application/json",
};

export interface DistServer {
  url: string;
  close(): Promise<void>;
}

/** Serves the built page from ui/dist on 127.0.0.1 at a free port. */
export async function serveDist(root = DIST): Promise<DistServer> {
  if (!existsSync(join(root, "index.html"))) throw new Error(`no built page in ${root}: run npm run build first`);
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = normalize(join(root, pathname === "/" ? "index.html" : pathname));
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
    res.end(readFileSync(file));
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

/** Debian's chromium from PATH; never a downloaded browser. */
export function chromiumPath(): string {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      const found = execFileSync("sh", ["-c", `command -v ${name}`], { stdio: ["ignore", "pipe", "ignore"] })
        .toString()
        .trim();
      if (found) return found;
    } catch {
      // try the next name
    }
  }
  throw new Error("chromium not found on PATH (apt-get install chromium)");
}

export async function launchBrowser(): Promise<Browser> {
  const args = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-gpu",
    "--disable-quic",
  ];
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export interface ServedPage {
  server: DistServer;
  browser: Browser;
}

/** For one test file: the built page served on loopback and one Chromium, both closed after its tests. */
export function servedPage(): ServedPage {
  const env = {} as ServedPage;
  beforeAll(async () => {
    env.server = await serveDist();
    env.browser = await launchBrowser();
  });
  afterAll(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

/** Serious and critical accessibility violations on the page, once it stands still: colours
 *  checked halfway through a fade are not the page's colours. */
export async function seriousViolations(page: Page): Promise<string[]> {
  await settled(page, { ignore: LIVE_SCAN });
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

/** A fixed-offset time zone in which the local hour is now `hour`. */
export function zoneForLocalHour(hour: number, now = new Date()): string {
  const offset = ((((hour - now.getUTCHours()) % 24) + 36) % 24) - 12; // -12 .. 11
  if (offset === 0) return "Etc/GMT";
  // Etc/GMT names carry the inverted sign: Etc/GMT-3 is three hours ahead of UTC.
  return offset > 0 ? `Etc/GMT-${offset}` : `Etc/GMT+${-offset}`;
}

export interface PageOptions {
  colorScheme?: "light" | "dark";
  reducedMotion?: "reduce" | "no-preference";
  viewport?: { width: number; height: number };
  /** Local storage entries set before the page's first script runs. */
  storage?: Record<string, string>;
  /** The local hour the page sees (through its time zone), so "auto" mode does not depend on when tests run. */
  localHour?: number;
  /** A script run in the page before any of its own. */
  init?: () => void;
}

/** A fresh context and page; errors on the page fail the caller through `errors`. */
export async function openPage(browser: Browser, url: string, options: PageOptions = {}) {
  const context: BrowserContext = await browser.newContext({
    viewport: options.viewport ?? { width: 1200, height: 800 },
    colorScheme: options.colorScheme ?? "light",
    reducedMotion: options.reducedMotion ?? "no-preference",
    timezoneId: zoneForLocalHour(options.localHour ?? 12),
  });
  if (options.storage) {
    await context.addInitScript((entries: Record<string, string>) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  if (options.init) await context.addInitScript(options.init);
  const page: Page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await page.goto(url);
  return { context, page, errors };
}

/** Saves a full-window screenshot as ui/e2e/screenshots/NAME.png. */
export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const path = join(SCREENSHOTS, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

/** Moves the open drawer's items to the trash with its two clicks; answers the toast that reports the move. */
export async function confirmMove(page: Page, drawer: Locator, items: number): Promise<Locator> {
  const confirm = drawer.getByRole("button", { name: /Naar prullenbak|Zeker weten/ });
  await confirm.click();
  await expect.poll(() => confirm.innerText()).toBe(`Zeker weten? ${items} items`);
  await confirm.click();
  return page.getByRole("status");
}

export interface SettleOptions {
  /** Parts that keep changing for good (a running scan's figures and rings), left out of the check. */
  ignore?: string;
  /** Consecutive animation frames in which nothing may change. */
  frames?: number;
  timeout?: number;
}

/**
 * Waits until the page stands still: no finite animation runs, and the opacity, transform, colours,
 * box, path and text of every element stay the same over several animation frames in a row. A
 * loaded machine only makes this take longer; it never ends in the middle of a fade or a glide.
 */
export async function settled(page: Page, options: SettleOptions = {}): Promise<void> {
  await page.evaluate(() => delete (window as unknown as { __settle?: unknown }).__settle);
  await page.waitForFunction(
    ({ ignore, frames }) => {
      const w = window as unknown as { __settle?: { sig: string; same: number } };
      const skip = (el: Element | null | undefined) => !!ignore && !!el?.closest(ignore);
      const running = document.getAnimations().some((a) => {
        if (a.playState !== "running") return false;
        if (a.effect?.getComputedTiming().endTime === Infinity) return false;
        return !skip((a.effect as KeyframeEffect | null)?.target);
      });
      const parts: string[] = [];
      for (const el of document.querySelectorAll("body *")) {
        if (skip(el)) continue;
        const cs = getComputedStyle(el);
        const r = el.getBoundingClientRect();
        parts.push(
          `${cs.opacity};${cs.transform};${cs.color};${cs.backgroundColor};` +
            `${Math.round(r.x * 2)},${Math.round(r.y * 2)},${Math.round(r.width * 2)},${Math.round(r.height * 2)};` +
            `${el.getAttribute("d") ?? ""};${el.childElementCount === 0 ? el.textContent : ""}`,
        );
      }
      const sig = parts.join("|");
      const last = w.__settle;
      const same = !running && last !== undefined && last.sig === sig ? last.same + 1 : 0;
      w.__settle = { sig, same };
      return same >= frames;
    },
    { ignore: options.ignore ?? "", frames: options.frames ?? 6 },
    { polling: "raf", timeout: options.timeout ?? 20_000 },
  );
}

/** The scan screen's live parts: its rings, counters, current path and bar. */
export const LIVE_SCAN = 'main[aria-busy="true"] svg, main[aria-busy="true"] [role="status"], [data-testid="scan-current"], [data-testid="scan-bar"]';
