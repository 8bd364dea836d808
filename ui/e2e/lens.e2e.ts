// Sorting, dates and the filter on the demo backend, in Chromium against the built page: the
// contents list follows its header, the filter narrows the list and the chart and clears again,
// with pictures at a wide and a phone-sized window.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { chartAtRest, openPage, openResults, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

const list = (page: Page) => page.locator("#results-list");
const rowNames = (page: Page) => list(page).getByTestId("row-name").allInnerTexts();
const header = (page: Page) => page.getByRole("table", { name: "Volgorde van de lijst" });

describe.each([
  [1440, 900],
  [360, 740],
])("sort and filter at %i × %i px", (width, height) => {
  it("sorts by name from the header, filters to the .iso files and clears with Escape", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width, height } });
    await openResults(page);
    await header(page).getByRole("button", { name: "Naam" }).click();
    await expect.poll(() => header(page).getByRole("columnheader", { name: /^Naam/ }).getAttribute("aria-sort")).toBe("ascending");
    await expect.poll(() => rowNames(page)).toEqual([
      "hiberfil.sys",
      "pagefile.sys",
      "Program Files",
      "Program Files (x86)",
      "ProgramData",
      "swapfile.sys",
      "Users",
      "Windows",
    ]);
    expect(await list(page).getByTestId("row-modified").count()).toBe(8);
    const size = (await header(page).getByRole("button", { name: "Grootte" }).boundingBox())!;
    const frame = (await list(page).boundingBox())!;
    expect(size.x + size.width).toBeLessThanOrEqual(frame.x + frame.width + 0.5);
    await settled(page);
    await screenshot(page, `lens-sorted-${width}`);

    await page.keyboard.press("Control+f");
    await page.getByRole("textbox", { name: "Naam of patroon" }).fill("*.iso");
    await page.keyboard.press("Enter");
    await page.getByTestId("filter-band").waitFor();
    await expect.poll(() => page.getByTestId("filter-band").innerText()).toMatch(/^Filter actief: 2 passende bestanden/);
    await expect.poll(() => rowNames(page)).toEqual(["Users"]);
    await chartAtRest(page);
    await settled(page);
    await screenshot(page, `lens-filtered-${width}`);
    expect(await seriousViolations(page)).toEqual([]);

    await page.getByRole("textbox", { name: "Naam of patroon" }).press("Escape");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByTestId("filter-band").count()).toBe(0);
    await expect.poll(() => rowNames(page)).toHaveLength(8);

    // The age bar: every band holds files on the demo drive; a press filters to its period.
    await expect.poll(() => page.getByTestId("age-bar").getByRole("button").count()).toBe(5);
    await page.getByTestId("age-bar").locator('[data-band="older"]').click();
    await expect.poll(() => page.getByTestId("filter-band").count()).toBe(1);
    await settled(page);
    await screenshot(page, `lens-age-${width}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});
