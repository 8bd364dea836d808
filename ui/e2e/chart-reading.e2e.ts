// Reading the chart in Chromium against the built page: the card beside the pointer and the names
// on the largest arcs, at three window widths in both themes.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { arcPoint, chartArcs, chartAtRest, chartBox, watchChart } from "./chart";
import { openPage, screenshot, servedPage, seriousViolations } from "./helpers";

const env = servedPage();

async function openResults(page: Page) {
  await watchChart(page);
  await page.getByRole("button", { name: "Scannen" }).click();
  await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 10_000 });
  await page.mouse.move(2, 2);
  await chartAtRest(page);
}

const card = (page: Page) => page.getByTestId("chart-card");

type Rect = { x: number; y: number; width: number; height: number };
const inside = (p: { x: number; y: number }, r: Rect) => p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
const apart = (a: Rect, b: Rect) => a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;

/** The labels on screen, in page coordinates. */
async function labelRects(page: Page): Promise<(Rect & { text: string })[]> {
  const { labels } = await chartArcs(page);
  const box = await chartBox(page);
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  return labels.map((l) => ({ text: l.text, x: cx + l.x, y: cy + l.y, width: l.w, height: l.h }));
}

describe("reading the chart", () => {
  it("shows a card beside the pointer at once, inside the window, for arcs and rest blocks", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 1000, height: 700 } });
    await openResults(page);
    const { arcs } = await chartArcs(page);
    const widest = arcs.filter((a) => a.fill !== "rest").sort((a, b) => b.a1 - b.a0 - (a.a1 - a.a0))[0];
    const p = await arcPoint(page, widest.key);
    await page.mouse.move(p.x, p.y);
    // At once: the card is there and opaque in the frame after the move, no fade.
    await card(page).waitFor();
    expect(await card(page).evaluate((el) => getComputedStyle(el).opacity)).toBe("1");
    const text = await card(page).innerText();
    expect(text).toMatch(/\d+(,\d)? (B|KB|MB|GB|TB)/);
    expect(text).toMatch(/\d+% van C:\\/);
    const r = (await card(page).boundingBox())!;
    expect(inside(p, r)).toBe(false);

    // Near the window's right and bottom edges the card turns to stay inside.
    const corner = arcs
      .filter((a) => a.fill !== "rest" && a.r1 - a.r0 > 8)
      .map((a) => ({ a, mid: (a.a0 + a.a1) / 2 }))
      .sort((x, y) => Math.abs(x.mid - 0.75 * Math.PI) - Math.abs(y.mid - 0.75 * Math.PI))[0];
    const q = await arcPoint(page, corner.a.key);
    await page.mouse.move(q.x, q.y);
    await expect.poll(async () => {
      const b = (await card(page).boundingBox())!;
      return b.x >= 0 && b.y >= 0 && b.x + b.width <= 1000 && b.y + b.height <= 700 && !inside(q, b);
    }).toBe(true);

    const rest = arcs.find((a) => a.fill === "rest" && a.a1 - a.a0 > 0.05 && a.r1 - a.r0 > 8);
    if (rest) {
      const s = await arcPoint(page, rest.key);
      await page.mouse.move(s.x, s.y);
      await expect.poll(() => card(page).innerText()).toMatch(/^[\d.]+ kleinere items, \d/);
    }
    await page.mouse.move(2, 2);
    await expect.poll(() => card(page).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  for (const mode of ['"light"', '"dark"']) {
    it(`names the largest arcs apart, off the rings and off the lists (${mode})`, async () => {
      for (const width of [760, 1000, 1200]) {
        const { page, context, errors } = await openPage(env.browser, env.server.url, {
          viewport: { width, height: 800 },
          storage: { "app-theme-mode": mode },
        });
        await openResults(page);
        const labels = await labelRects(page);
        expect(labels.length, `${width}`).toBeGreaterThan(0);
        expect(labels.length).toBeLessThanOrEqual(8);
        for (let i = 0; i < labels.length; i++) for (let j = i + 1; j < labels.length; j++) expect(apart(labels[i], labels[j])).toBe(true);
        const chart = await chartBox(page);
        const R = chart.width / 2 - 24;
        const lists = (await page.getByRole("tablist").locator("xpath=../..").boundingBox())!;
        const section = (await page.getByRole("region", { name: "Resultaat" }).boundingBox())!;
        for (const l of labels) {
          // Outside the rings: the box's nearest point to the centre lies past the outer ring.
          const cx = chart.x + chart.width / 2;
          const cy = chart.y + chart.height / 2;
          const dx = Math.max(l.x - cx, 0, cx - (l.x + l.width));
          const dy = Math.max(l.y - cy, 0, cy - (l.y + l.height));
          expect(Math.hypot(dx, dy)).toBeGreaterThan(R);
          expect(apart(l, lists), `${width}: ${l.text}`).toBe(true);
          expect(l.x >= section.x - 1 && l.x + l.width <= section.x + section.width + 1, `${width}: ${l.text}`).toBe(true);
        }
        const p = await arcPoint(page, (await chartArcs(page)).arcs.filter((a) => a.fill !== "rest")[0].key);
        await page.mouse.move(p.x, p.y);
        await card(page).waitFor();
        await screenshot(page, `chart-labels-${width}-${mode.replaceAll('"', "")}`);
        expect(await seriousViolations(page), `${width} ${mode}`).toEqual([]);
        expect(errors).toEqual([]);
        await context.close();
      }
    });
  }
});
