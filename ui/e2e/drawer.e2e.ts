// The cleanup drawer in Chromium: a solid surface over the list (checked in its screenshots, both
// themes, wide and narrow), distinct basket marks on the rows, Tab kept inside, Escape back out.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, openResults, screenshot, servedPage, settled } from "./helpers";
import { background, largestDeviation } from "./pixels";
import { readFileSync } from "node:fs";

const env = servedPage();

const list = (page: Page) => page.getByRole("list", { name: /^(Inhoud|Grootste bestanden)$/ });
const row = (page: Page, name: string) =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });

const SIZES = [
  { width: 1440, height: 900 },
  { width: 360, height: 740 },
];

describe("cleanup drawer", () => {
  for (const mode of ["light", "dark"] as const) {
    for (const viewport of SIZES) {
      it(`lies on a solid surface over the list (${mode}, ${viewport.width}×${viewport.height})`, async () => {
        const { page, context, errors } = await openPage(env.browser, env.server.url, {
          viewport,
          storage: { "app-theme-mode": JSON.stringify(mode) },
        });
        await openResults(page);
        const wide = viewport.width >= 640;
        for (const name of ["pagefile.sys", "Users"]) {
          if (!wide) {
            // A narrow row keeps its actions in its menu.
            await row(page, name).scrollIntoViewIfNeeded();
            await row(page, name).getByRole("button", { name: `Acties voor ${name}` }).click();
            await page.getByRole("menuitem", { name: "Toevoegen aan opruimlijst" }).click();
            continue;
          }
          // The row's actions come up while it is pointed at.
          await row(page, name).hover();
          await row(page, name).getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
          // In the basket the button shows a check in the accent colour, not a red bin.
          const taken = row(page, name).getByRole("button", { name: "Uit opruimlijst halen" });
          await expect.poll(() => taken.getAttribute("aria-pressed")).toBe("true");
          expect(await taken.locator("svg").getAttribute("class")).toContain("lucide-list-checks");
          const id = await row(page, name).getAttribute("data-id");
          expect((await background(page, `[data-testid=item-row][data-id="${id}"] button[aria-pressed=true]`)).rgb).not.toEqual([199, 0, 54]);
        }
        const opener = page.getByRole("button", { name: "Opruimlijst openen (2)" });
        await opener.scrollIntoViewIfNeeded();
        await opener.click();
        const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
        await drawer.waitFor();
        await drawer.scrollIntoViewIfNeeded();
        await page.mouse.move(1, 1);
        await settled(page);

        const bg = await background(page, "[data-testid=cleanup-drawer]");
        expect(bg.alpha).toBe(1);
        const path = await screenshot(page, `drawer-${mode}-${viewport.width}`);
        // Between the last entry and the footer nothing of the list behind may show: every pixel
        // there is the drawer's own colour.
        const entries = (await drawer.getByRole("list").boundingBox())!;
        const footer = (await drawer.getByText(/vrijmaken$/).boundingBox())!;
        const box = (await drawer.boundingBox())!;
        const gap = { x: box.x + 12, y: entries.y + entries.height + 8, width: box.width - 24, height: footer.y - 24 - (entries.y + entries.height + 8) };
        expect(gap.height).toBeGreaterThan(20);
        expect(await largestDeviation(page, readFileSync(path), gap, bg.rgb)).toBeLessThanOrEqual(1);

        // Tab goes round the drawer's own controls; Escape closes it and gives the focus back.
        const inDrawer = () => page.evaluate(() => !!document.activeElement?.closest("[data-testid=cleanup-drawer]"));
        for (let i = 0; i < 6; i++) {
          await page.keyboard.press(i % 2 ? "Shift+Tab" : "Tab");
          expect(await inDrawer()).toBe(true);
        }
        for (let i = 0; i < 5; i++) await page.keyboard.press("Tab");
        expect(await inDrawer()).toBe(true);
        await page.keyboard.press("Escape");
        await drawer.waitFor({ state: "detached" });
        expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);
        expect(errors).toEqual([]);
        await context.close();
      });
    }
  }
});
