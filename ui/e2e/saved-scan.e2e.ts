// A saved scan opened from the home screen, in Chromium against the built page on the demo backend:
// a read-only results screen that says why its basket, trash and reveal are gone, and its export.
import { describe, expect, it } from "vitest";
import { openPage, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

describe("a saved scan", () => {
  it.each(["light", "dark"] as const)("opens read-only and exports, in the %s theme", async (mode) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width: 1000, height: 800 },
      storage: { "app-theme-mode": mode, "app-language": "en" },
    });
    await page.getByRole("button", { name: /^Open a saved scan/ }).click();
    await page.getByRole("region", { name: "Result" }).waitFor();
    const note = page.getByRole("note");
    await expect.poll(() => note.innerText()).toMatch(/^Opened from a file: /);
    expect(await page.getByRole("button", { name: /cleanup list/i }).count()).toBe(0);
    const row = page.locator("#results-list").getByTestId("item-row").first();
    await row.hover();
    expect(await row.getByRole("button", { name: "Copy path" }).count()).toBe(1);
    expect(await row.getByRole("button", { name: /Show in/ }).count()).toBe(0);
    // No earlier scans of a file: no comparison.
    expect(await page.getByRole("combobox").count()).toBe(0);
    await page.mouse.move(2, 2);
    await settled(page);
    await screenshot(page, `saved-scan-${mode}`);
    expect(await seriousViolations(page)).toEqual([]);

    await page.getByRole("button", { name: "Export as JSON" }).click();
    const toast = page.locator('.fixed[role="status"]');
    await expect.poll(() => toast.textContent()).toMatch(/^Saved to C:\\Users\\Veltrin\\Documents\\C-\d{4}-\d\d-\d\d\.json \(/);
    expect(errors).toEqual([]);
    await context.close();
  });
});
