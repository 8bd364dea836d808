// Refreshing a folder on the demo backend, in Chromium against the built page: F5 and the centre's
// button at a narrow and a wide window in both themes, and the row's menu; the page itself is never
// reloaded, and the centre's button lies inside the chart's hole.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { chartAtRest, chartBox } from "./chart";
import { openPage, openResults, screenshot, servedPage } from "./helpers";

const env = servedPage();

const toast = (page: Page) => page.locator('.fixed[role="status"]');
const list = (page: Page) => page.getByRole("list", { name: "Inhoud" });

describe.each([
  [360, "light"],
  [1600, "dark"],
] as const)("refreshing at %i px in the %s theme", (width, colorScheme) => {
  it("refreshes the focus with F5 and the centre's button, and a folder from its row's menu", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width, height: 800 }, colorScheme });
    await openResults(page);
    // A reload would start the page over on its home screen.
    await page.evaluate(() => ((window as unknown as { __kept: boolean }).__kept = true));
    await page.keyboard.press("F5");
    await expect.poll(() => toast(page).innerText()).toContain("is bijgewerkt");
    await page.keyboard.press("Control+r");
    expect(await page.evaluate(() => (window as unknown as { __kept?: boolean }).__kept)).toBe(true);

    const button = page.getByTestId("center-refresh");
    if (await button.isVisible()) {
      // Inside the hole of the rings: within the chart's middle fifth.
      const b = (await button.boundingBox())!;
      const c = await chartBox(page);
      expect(Math.abs(b.x + b.width / 2 - (c.x + c.width / 2))).toBeLessThan(c.width / 10);
      await button.click();
      await expect.poll(() => button.getAttribute("aria-busy")).toBeNull();
    }
    await chartAtRest(page);
    await screenshot(page, `refresh-${width}-${colorScheme}`);

    const users = list(page).getByTestId("item-row").filter({ has: page.getByText("Users", { exact: true }) });
    await users.click({ button: "right" });
    await page.getByRole("menu", { name: "Acties voor Users" }).getByRole("menuitem", { name: "Bijwerken" }).click();
    await expect.poll(() => toast(page).innerText()).toContain("Users is bijgewerkt");
    expect(errors).toEqual([]);
    await context.close();
  });
});
