// The result rows, the path and the chart's centre from a phone-sized window to a wide one, with a
// pointer and on a touch screen, in Chromium against the built page on the demo backend: each
// row's name keeps at least 16 characters, nothing overlaps, each tab keeps its own scroll
// position, and the home screen's Scan button stays in the window.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { chartAtRest, openPage, openResults, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

const list = (page: Page) => page.locator("#results-list");
const nav = (page: Page) => page.getByRole("navigation", { name: "Kruimelpad" });

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** How many leading characters of a cut text are shown before the ellipsis, all when it is not cut. */
const shownChars = (target: Locator) =>
  target.evaluate((el) => {
    const all = el.textContent ?? "";
    if (el.scrollWidth <= el.clientWidth) return all.length;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const text = walker.nextNode();
    if (!text) return 0;
    const range = document.createRange();
    const room = el.getBoundingClientRect().right - 12; // the ellipsis
    let n = 0;
    while (n < (text.textContent ?? "").length) {
      range.setStart(text, 0);
      range.setEnd(text, n + 1);
      if (range.getBoundingClientRect().right > room) break;
      n++;
    }
    return n;
  });

/** Pairs of the given boxes that overlap by more than half a pixel, by their labels. */
function overlaps(boxes: [string, Box][]): string[] {
  const out: string[] = [];
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, p] = boxes[i];
      const [b, q] = boxes[j];
      const w = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      const h = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (w > 0.5 && h > 0.5) out.push(`${a} × ${b}`);
    }
  return out;
}

/** The row's name, size and visible actions as boxes (the text's own extent, not its box). */
const rowParts = (r: Locator) =>
  r.evaluate((el) => {
    const ink = (node: Element): Box => {
      const range = document.createRange();
      range.selectNodeContents(node);
      const t = range.getBoundingClientRect();
      const b = node.getBoundingClientRect();
      // A cut text's ink reaches past its box: only its box shows.
      return { left: Math.max(t.left, b.left), right: Math.min(t.right, b.right), top: b.top, bottom: b.bottom };
    };
    const parts: [string, Box][] = [];
    const name = el.querySelector('[data-testid="row-name"]');
    if (name) parts.push(["name", ink(name)]);
    const size = [...el.querySelectorAll("span")].find((s) => /\d (B|KB|MB|GB|TB)$/.test(s.textContent ?? "") && s.children.length === 0);
    if (size) parts.push(["size", ink(size)]);
    for (const b of el.querySelectorAll<HTMLElement>("button[aria-haspopup], [data-testid='row-actions']")) {
      if (getComputedStyle(b).opacity !== "0") parts.push([b.getAttribute("aria-label") ?? "actions", b.getBoundingClientRect()]);
    }
    return parts;
  });

/** The rows wholly inside the list's visible part, once the list's tabs are at the window's top
 *  (a narrow window puts the list under the chart). */
async function visibleRows(page: Page): Promise<Locator[]> {
  await page.getByRole("tablist").evaluate((el) => el.scrollIntoView({ block: "start" }));
  const shown: Locator[] = [];
  const frame = (await list(page).boundingBox())!;
  const bottom = Math.min(frame.y + frame.height, page.viewportSize()!.height);
  for (const r of await list(page).getByTestId("item-row").all()) {
    const b = await r.boundingBox();
    if (b && b.y >= frame.y - 1 && b.y + b.height <= bottom + 1) shown.push(r);
  }
  return shown;
}

/** Lines of the chart's centre that reach outside its hole (the inner edge of the first ring). */
const centreOutside = (page: Page) =>
  page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>('section canvas[role="img"]')!;
    const c = canvas.getBoundingClientRect();
    const cx = c.left + c.width / 2;
    const cy = c.top + c.height / 2;
    const R = Math.max(40, c.width / 2 - 24);
    const hole = 0.24 * R + 2;
    const out: string[] = [];
    for (const line of document.querySelectorAll('[data-testid="center-label"] > *')) {
      const range = document.createRange();
      range.selectNodeContents(line);
      const t = range.getBoundingClientRect();
      const b = line.getBoundingClientRect();
      if (t.width === 0 || getComputedStyle(line).display === "none") continue;
      const left = Math.max(t.left, b.left);
      const right = Math.min(t.right, b.right);
      const far = Math.hypot(Math.max(cx - left, right - cx), Math.max(cy - t.top, t.bottom - cy));
      if (far > hole + 0.5) out.push(`${line.textContent} reaches ${far.toFixed(1)} of ${hole.toFixed(1)} px`);
    }
    return out;
  });

/** The page on a touch screen, where nothing hovers and the pointer is coarse. */
async function openTouch(viewport: { width: number; height: number }) {
  const context = await env.browser.newContext({ viewport, hasTouch: true, locale: "nl-NL" });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await page.goto(env.server.url);
  expect(await page.evaluate(() => matchMedia("(hover: none)").matches)).toBe(true);
  return { context, page, errors };
}

async function deepen(page: Page, names: string[]) {
  for (const name of names) {
    await list(page).getByRole("button", { name: `Inzoomen op ${name}`, exact: true }).click();
    await nav(page).locator('[aria-current="location"]').filter({ hasText: name }).waitFor();
  }
}

const SIZES = [
  [360, 740],
  [700, 800],
  [1000, 700],
  [1440, 900],
  [1600, 900],
] as const;

describe.each(["light", "dark"] as const)("the rows in the %s theme", (mode) => {
  it.each(SIZES)("at %i × %i px show 16 characters of each name, and nothing overlaps", async (width, height) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width, height },
      storage: { "app-theme-mode": mode },
    });
    await openResults(page);
    await deepen(page, ["Users", "Veltrin"]);
    await chartAtRest(page);
    await settled(page);
    const rows = await visibleRows(page);
    await screenshot(page, `rows-${width}-${mode}`);
    expect(rows.length).toBeGreaterThanOrEqual(2);
    for (const r of rows) {
      const name = (await r.getByTestId("row-name").textContent()) ?? "";
      expect(await shownChars(r.getByTestId("row-name")), name).toBeGreaterThanOrEqual(Math.min(16, name.length));
      expect(overlaps(await rowParts(r)), name).toEqual([]);
    }
    await page.getByRole("region", { name: "Resultaat" }).evaluate((el) => el.scrollIntoView({ block: "start" }));
    expect(await centreOutside(page)).toEqual([]);
    await screenshot(page, `rows-${width}-${mode}-chart`);
    // The path's crumbs, each whole enough to read, and none over another or over the bar's buttons.
    const crumbs = await nav(page).locator("li").evaluateAll((els) =>
      els.map((el): [string, Box] => [el.textContent ?? "", el.getBoundingClientRect()]),
    );
    const bar = await page.locator("header button").evaluateAll((els) =>
      els.filter((el) => !el.closest("nav")).map((el): [string, Box] => [el.getAttribute("aria-label") ?? "", el.getBoundingClientRect()]),
    );
    expect(overlaps([...crumbs, ...bar])).toEqual([]);
    const current = nav(page).locator('[aria-current="location"]');
    expect(await shownChars(current.locator("span").first())).toBeGreaterThanOrEqual(Math.min(7, "Veltrin".length));

    // The largest files say where they lie with the end of the folder in view.
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const first = list(page).locator('li[data-row-key^="largest:"]').first().getByTestId("item-row");
    await first.getByTestId("row-folder").waitFor();
    await page.mouse.move(1, height - 1);
    await settled(page);
    for (const r of await visibleRows(page)) {
      const name = (await r.getByTestId("row-name").textContent()) ?? "";
      expect(await shownChars(r.getByTestId("row-name")), name).toBeGreaterThanOrEqual(Math.min(16, name.length));
      expect(overlaps(await rowParts(r)), name).toEqual([]);
    }
    await screenshot(page, `rows-${width}-${mode}-largest`);
    expect(await seriousViolations(page)).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("on a touch screen", () => {
  it.each([
    [360, 740],
    [1000, 700],
    [1440, 900],
  ])("at %i × %i px a row's actions are one menu button, and the name keeps its room", async (width, height) => {
    const { page, context, errors } = await openTouch({ width, height });
    await openResults(page);
    await settled(page);
    for (const r of await visibleRows(page)) {
      const name = (await r.getByTestId("row-name").textContent()) ?? "";
      expect(await shownChars(r.getByTestId("row-name")), name).toBeGreaterThanOrEqual(Math.min(16, name.length));
      expect(overlaps(await rowParts(r)), name).toEqual([]);
      expect(await r.getByRole("button", { name: `Acties voor ${name}` }).count()).toBe(1);
      expect(await r.getByRole("button", { name: "Pad kopiëren" }).count()).toBe(0);
    }
    await screenshot(page, `rows-touch-${width}`);
    const users = list(page).getByTestId("item-row").filter({ has: page.getByText("Users", { exact: true }) });
    await users.getByRole("button", { name: "Acties voor Users" }).tap();
    const menu = page.getByRole("menu", { name: "Acties voor Users" });
    expect(await menu.getByRole("menuitem").allInnerTexts()).toEqual(["Inzoomen", "Openen in Verkenner", "Pad kopiëren", "Bijwerken", "Toevoegen aan opruimlijst"]);
    await screenshot(page, `rows-touch-${width}-menu`);
    await menu.getByRole("menuitem", { name: "Inzoomen" }).tap();
    await nav(page).locator('[aria-current="location"]').filter({ hasText: "Users" }).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("a hovered row", () => {
  it.each([1200, 1440])("at %i px keeps its size and file count in view beside its actions", async (width) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width, height: 800 } });
    await openResults(page);
    const users = list(page).getByTestId("item-row").filter({ has: page.getByText("Users", { exact: true }) });
    await users.hover();
    const copy = users.getByRole("button", { name: "Pad kopiëren" });
    await expect.poll(() => copy.evaluate((el) => getComputedStyle(el.parentElement!).opacity)).toBe("1");
    // What lies on top at the size's and the count's middles is the text itself.
    const hidden = await users.evaluate((el) =>
      [...el.querySelectorAll("span")]
        .filter((s) => s.children.length === 0 && /(GB|MB|bestanden)$/.test(s.textContent ?? ""))
        .filter((s) => {
          const r = s.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return top !== s;
        })
        .map((s) => s.textContent),
    );
    expect(hidden).toEqual([]);
    await screenshot(page, `rows-hover-${width}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the tabs", () => {
  it("each keep their own scroll position, and the largest files open at their top", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 1000, height: 700 } });
    await openResults(page);
    await deepen(page, ["Program Files (x86)", "Steam", "steamapps"]);
    await expect.poll(() => list(page).locator('li[data-row-key^="folders:"]').count()).toBe(50);
    await list(page).evaluate((el) => el.scrollTo({ top: 600 }));
    await expect.poll(() => list(page).evaluate((el) => el.scrollTop)).toBe(600);

    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const largest = list(page).locator('li[data-row-key^="largest:"]');
    await expect.poll(() => largest.count()).toBeGreaterThan(4);
    await settled(page);
    expect(await list(page).evaluate((el) => el.scrollTop)).toBe(0);
    const frame = (await list(page).boundingBox())!;
    for (let i = 0; i < 4; i++) {
      const b = (await largest.nth(i).boundingBox())!;
      expect(b.y + b.height, `largest file ${i + 1}`).toBeLessThanOrEqual(frame.y + frame.height + 1);
    }
    await list(page).evaluate((el) => el.scrollTo({ top: 120 }));
    await expect.poll(() => list(page).evaluate((el) => el.scrollTop)).toBe(120);

    await page.getByRole("tab", { name: "Inhoud" }).click();
    await expect.poll(() => list(page).evaluate((el) => el.scrollTop)).toBe(600);
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    await expect.poll(() => list(page).evaluate((el) => el.scrollTop)).toBe(120);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the entrance", () => {
  it("never lets the list scroll sideways while its rows slide in", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 1000, height: 700 } });
    // Every frame from the scan on: each time a list is wider inside than its box and may scroll so.
    await page.evaluate(() => {
      const w = window as unknown as { __sideways: string[] };
      w.__sideways = [];
      const look = () => {
        for (const el of document.querySelectorAll<HTMLElement>("#results-list, main, body, html")) {
          const x = getComputedStyle(el).overflowX;
          const scrolls = x === "auto" || x === "scroll" || (el === document.documentElement && x === "visible");
          if (scrolls && el.scrollWidth > el.clientWidth + 1) w.__sideways.push(`${el.id || el.tagName} ${el.scrollWidth}>${el.clientWidth}`);
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await openResults(page);
    await deepen(page, ["Users"]);
    await settled(page);
    expect(await page.evaluate(() => (window as unknown as { __sideways: string[] }).__sideways.slice(0, 5))).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the home screen", () => {
  it.each([
    [760, 600],
    [360, 740],
  ])("at %i × %i px has its Scan button inside the window", async (width, height) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width, height } });
    const scan = page.getByRole("button", { name: "Scannen" });
    await scan.waitFor();
    await settled(page);
    const b = (await scan.boundingBox())!;
    expect(b.y).toBeGreaterThanOrEqual(0);
    expect(b.y + b.height).toBeLessThanOrEqual(height);
    expect(b.x + b.width).toBeLessThanOrEqual(width);
    // It is what a press there reaches.
    expect(await scan.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    })).toBe(true);
    await screenshot(page, `home-${width}x${height}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});
