// The chart from the keyboard and the pointer in Chromium: arrows move a marked focus over the
// arcs, a live region says each arc as its row is named, Shift+F10 opens the row's menu, and a
// click on a file's arc picks its row. Screenshots of the mark in both themes, wide and narrow.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { arcPoint, chartArcs, chartAtRest } from "./chart";
import { openPage, openResults, screenshot, servedPage, settled } from "./helpers";

const env = servedPage();

const list = (page: Page) => page.getByRole("list", { name: /^(Inhoud|Grootste bestanden)$/ });
const spoken = (page: Page) => page.getByTestId("chart-spoken").innerText();
const chartFocused = (page: Page) => page.evaluate(() => document.activeElement?.matches("canvas[role=img]") ?? false);

/** Tabs from the top of the page until the chart has the focus. */
async function tabToChart(page: Page) {
  for (let i = 0; i < 40 && !(await chartFocused(page)); i++) await page.keyboard.press("Tab");
  expect(await chartFocused(page)).toBe(true);
}

/** The accessible name of the main button of the row of node `id`. */
const rowName = (page: Page, id: number) =>
  list(page)
    .locator(`[data-testid=item-row][data-id="${id}"] button`)
    .first()
    .evaluate((el) => el.getAttribute("aria-label") ?? "");

describe("chart keyboard", () => {
  for (const mode of ["light", "dark"] as const) {
    for (const viewport of [{ width: 1440, height: 900 }, { width: 360, height: 740 }]) {
      it(`moves a marked focus over the arcs and says them as their rows (${mode}, ${viewport.width})`, async () => {
        const { page, context, errors } = await openPage(env.browser, env.server.url, {
          viewport,
          storage: { "app-theme-mode": JSON.stringify(mode) },
        });
        await openResults(page);
        await tabToChart(page);
        await expect.poll(() => spoken(page)).not.toBe("");
        const first = (await chartArcs(page)).arcs.filter((a) => a.ring === 1).sort((a, b) => a.a0 - b.a0);
        expect(await spoken(page)).toBe(await rowName(page, Number(first[0].key.slice(1))));
        await page.keyboard.press("ArrowRight");
        expect(await spoken(page)).toBe(await rowName(page, Number(first[1].key.slice(1))));
        await chartAtRest(page);
        await screenshot(page, `chart-focus-${mode}-${viewport.width}`);
        // Outward to the ring beyond, and back.
        await page.keyboard.press("ArrowDown");
        await expect.poll(() => spoken(page)).not.toBe(await rowName(page, Number(first[1].key.slice(1))));
        await page.keyboard.press("ArrowUp");
        expect(await spoken(page)).toBe(await rowName(page, Number(first[1].key.slice(1))));
        // The arc's actions are the row's menu; Escape gives the focus back to the chart.
        await page.keyboard.press("Shift+F10");
        const menu = page.getByRole("menu");
        await menu.waitFor();
        expect(await menu.getAttribute("aria-label")).toMatch(/^Acties voor /);
        await page.keyboard.press("Escape");
        await menu.waitFor({ state: "detached" });
        expect(await chartFocused(page)).toBe(true);
        expect(errors).toEqual([]);
        await context.close();
      });
    }
  }

  it("a click on a file's arc picks its row and shows its card with its folder", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 1440, height: 900 } });
    await openResults(page);
    const id = Number(await list(page).getByTestId("item-row").filter({ has: page.getByText("pagefile.sys", { exact: true }) }).getAttribute("data-id"));
    const p = await arcPoint(page, `n${id}`);
    await page.mouse.move(p.x, p.y);
    await page.mouse.click(p.x, p.y);
    const row = list(page).locator(`[data-testid=item-row][data-id="${id}"]`);
    await expect.poll(() => row.evaluate((el) => el.contains(document.activeElement))).toBe(true);
    expect(await page.getByTestId("card-folder").innerText()).toBe("In C:\\");
    await settled(page);
    // The centre names the file the row and the arc stand for.
    expect(await page.getByTestId("center-label").last().innerText()).toContain("pagefile.sys");
    await screenshot(page, "chart-file-click");
    expect(errors).toEqual([]);
    await context.close();
  });
});
