// Growth since an earlier scan on the results screen, in Chromium against the built page on the
// demo backend (which keeps a fixed earlier tree): the root's change, a row's change, the growth
// tab and its focus click, in both themes and at a narrow width.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, openResults, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

const list = (page: Page) => page.locator("#results-list");
const row = (page: Page, name: string) =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });
/** Whether anything on the page reaches past the window's right edge. */
const overflows = (page: Page) =>
  page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    return [...document.querySelectorAll("body *")]
      .filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.right > width + 1 && !el.closest("[aria-hidden='true'], canvas");
      })
      .map((el) => el.tagName + (el.id ? "#" + el.id : "") + " " + (el.textContent ?? "").slice(0, 30));
  });

describe.each([
  ["light", 1200],
  ["dark", 1200],
  ["light", 360],
  ["dark", 360],
] as const)("growth in the %s theme at %i px", (mode, width) => {
  it("shows the root's change and row changes, and its tab focuses a folder in one click", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width, height: 800 },
      storage: { "app-theme-mode": mode },
    });
    await openResults(page);
    const since = page.getByTestId("root-change");
    await expect.poll(() => since.innerText()).toMatch(/^\+\d+(,\d)? GB sinds \d+ [a-z]+/);
    await expect.poll(() => row(page, "Windows").getByTestId("row-change").innerText()).toBe("\u22123,1 GB");
    await expect.poll(() => row(page, "Users").getByTestId("row-change").innerText()).toMatch(/^\+/);
    expect(await overflows(page)).toEqual([]);
    await settled(page);
    await screenshot(page, `growth-${width}-${mode}-contents`);

    await page.getByRole("tab", { name: "Groei" }).click();
    const grew = page.getByRole("region", { name: "Gegroeid" }).getByTestId("growth-row");
    await expect.poll(() => grew.count()).toBeGreaterThan(2);
    await expect.poll(() => grew.first().innerText()).toContain("over 1 MB gegroeid");
    const gone = page.getByRole("button", { name: /^Oude back-up is weg; Downloads tonen/ });
    await gone.waitFor();
    expect(await overflows(page)).toEqual([]);
    await settled(page);
    await screenshot(page, `growth-${width}-${mode}-tab`);
    expect(await seriousViolations(page)).toEqual([]);

    await gone.click();
    const nav = page.getByRole("navigation", { name: "Kruimelpad" });
    await expect.poll(async () => (await nav.getByRole("listitem").allInnerTexts()).at(-1)).toBe("Downloads");
    await expect.poll(() => page.getByRole("tab", { name: "Inhoud" }).getAttribute("aria-selected")).toBe("true");
    // The centre shows the focus's change once nothing is pointed at.
    await page.mouse.move(2, 2);
    await expect
      .poll(() => page.getByTestId("center-change").last().getAttribute("title", { timeout: 1000 }).catch(() => ""))
      .toMatch(/^[+\u2212].* sinds /);

    // No comparison: no tab, no changes.
    await page.getByRole("combobox", { name: "Vergelijken met" }).selectOption({ label: "Niet vergelijken" });
    await expect.poll(() => page.getByRole("tab").count()).toBe(2);
    expect(await page.getByTestId("row-change").count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the growth tab by keyboard", () => {
  it("is reached with the arrow keys and its rows with Tab", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width: 1000, height: 800 },
      reducedMotion: "reduce",
    });
    await openResults(page);
    await page.getByTestId("root-change").waitFor();
    await page.getByRole("tab", { name: "Inhoud" }).focus();
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Groei");
    await page.getByTestId("growth-row").first().waitFor();
    await page.keyboard.press("Tab");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("growth-row");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByRole("tab", { name: "Inhoud" }).getAttribute("aria-selected")).toBe("true");
    expect(errors).toEqual([]);
    await context.close();
  });
});
