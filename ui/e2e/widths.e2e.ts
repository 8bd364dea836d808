// The results screen at the window widths people use, in both themes, in Chromium against the built
// page on the demo backend: how much of each name stays readable, pictured at every width.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { chartAtRest, openPage, openResults, screenshot, servedPage, seriousViolations } from "./helpers";

const env = servedPage();

const list = (page: Page) => page.locator("#results-list");
const row = (page: Page, name: string): Locator =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });

/** How many leading characters of the element's text are shown before its cut, all of them when it is not cut. */
async function shownChars(target: Locator): Promise<number> {
  return target.evaluate((el) => {
    const text = el.firstChild;
    const all = el.textContent ?? "";
    if (!text || el.scrollWidth <= el.clientWidth) return all.length;
    const range = document.createRange();
    const room = el.clientWidth - 12; // the ellipsis
    let n = 0;
    while (n < all.length) {
      range.setStart(text, 0);
      range.setEnd(text, n + 1);
      if (range.getBoundingClientRect().width > room) break;
      n++;
    }
    return n;
  });
}

const nameOf = (r: Locator) => r.getByTestId("row-name");

/** The cut text's bubble as it is now, null when there is none. Read without a locator's wait for
 *  the element: inside a poll that wait (30 s a call) would turn a missing bubble into a test
 *  that times out instead of one that says what it saw. */
const bubbleText = (page: Page) =>
  page.evaluate(() => document.querySelector('[data-testid="full-text"]')?.textContent ?? null);

describe.each(["light", "dark"] as const)("results in the %s theme", (mode) => {
  it.each([760, 1000, 1200])("at %i px keeps row names readable and is pictured", async (width) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width, height: 800 },
      storage: { "app-theme-mode": mode },
    });
    await openResults(page);
    const x86 = row(page, "Program Files (x86)");
    await x86.waitFor();
    if (width >= 1200) expect(await shownChars(nameOf(x86))).toBe("Program Files (x86)".length);
    for (const r of await list(page).getByTestId("item-row").all()) {
      const name = (await nameOf(r).textContent()) ?? "";
      expect(await shownChars(nameOf(r)), name).toBeGreaterThanOrEqual(Math.min(name.length, 20));
    }
    await screenshot(page, `width-${width}-${mode}`);

    // The actions lie over the row while it is pointed at, and leave the name's room alone.
    const before = await nameOf(x86).evaluate((el) => el.clientWidth);
    await x86.hover();
    await expect.poll(() => x86.getByRole("button", { name: "Pad kopiëren" }).evaluate((el) => getComputedStyle(el.parentElement!).opacity)).toBe("1");
    expect(await nameOf(x86).evaluate((el) => el.clientWidth)).toBe(before);
    await screenshot(page, `width-${width}-${mode}-hover`);

    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    await page.mouse.move(5, 790);
    const first = list(page).locator('li[data-row-key^="largest:"]').first().getByTestId("item-row");
    await first.waitFor();
    const long = (await nameOf(first).textContent()) ?? "";
    expect(await shownChars(nameOf(first)), long).toBeGreaterThanOrEqual(Math.min(long.length, 20));
    await chartAtRest(page);
    await screenshot(page, `width-${width}-${mode}-largest`);
    expect(await seriousViolations(page)).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("a deep path", () => {
  it("keeps the current crumb and its parent whole and folds the middle into a menu", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 760, height: 700 } });
    await openResults(page);
    for (const name of ["Users", "Veltrin", "Videos", "Drone"]) {
      await page.getByRole("button", { name: `Inzoomen op ${name}` }).click();
      await page.getByRole("button", { name, exact: true }).and(page.locator("[aria-current]")).waitFor();
    }
    const nav = page.getByRole("navigation", { name: "Kruimelpad" });
    await expect.poll(() => nav.getByRole("listitem").allInnerTexts()).toEqual(["C:", "…", "Videos", "Drone"]);
    for (const name of ["Videos", "Drone"]) {
      const crumb = nav.getByRole("button", { name, exact: true });
      expect(await crumb.evaluate((el) => el.scrollWidth <= el.clientWidth), name).toBe(true);
    }
    await screenshot(page, "crumbs-deep");

    const more = nav.getByRole("button", { name: "Tussenliggende mappen" });
    await more.click();
    const menu = page.getByRole("menu", { name: "Tussenliggende mappen" });
    expect(await menu.getByRole("menuitem").allInnerTexts()).toEqual(["Users", "Veltrin"]);
    await screenshot(page, "crumbs-menu");
    expect(await seriousViolations(page)).toEqual([]);
    // Escape closes only the menu; the focus goes back to its crumb.
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    expect(await nav.getByRole("listitem").allInnerTexts()).toEqual(["C:", "…", "Videos", "Drone"]);
    expect(await more.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => nav.getByRole("listitem").allInnerTexts()).toEqual(["C:", "Users", "Veltrin"]);
    // The focus goes on to the new current crumb.
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Veltrin");
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("a cut name", () => {
  it("shows itself whole on hover and on keyboard focus, in the rows, the drawer and the path", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 768, height: 700 } });
    await openResults(page);
    const bubble = page.getByTestId("full-text");
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const first = list(page).locator('li[data-row-key^="largest:"]').first().getByTestId("item-row");
    await first.waitFor();
    const name = (await nameOf(first).textContent())!;
    expect(await shownChars(nameOf(first))).toBeLessThan(name.length);
    await nameOf(first).hover();
    await expect.poll(() => bubbleText(page)).toBe(name);
    await page.mouse.move(5, 690);
    await bubble.waitFor({ state: "detached" });

    await page.keyboard.press("Shift");
    await first.getByRole("button").first().focus();
    await expect.poll(() => bubbleText(page)).toBe(name);
    await screenshot(page, "cut-name-focus");
    await page.keyboard.press("Tab");
    await bubble.waitFor({ state: "detached" });

    // In the drawer, the item's path. A list this narrow gives each row one menu of its actions.
    await first.getByRole("button", { name: /^Acties voor / }).click();
    await page.getByRole("menuitem", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("button", { name: "Opruimlijst openen (1)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    const path = drawer.getByText(/^C:\\/);
    await path.hover();
    await expect.poll(() => bubbleText(page)).toMatch(/^C:\\.*\\/);
    await screenshot(page, "cut-path-hover");
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the largest files", () => {
  it("say where each file lies and lock the ones in protected places", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width: 1000, height: 800 } });
    await openResults(page);
    const largestRow = (name: string) =>
      list(page).locator('li[data-row-key^="largest:"]').filter({ has: page.getByText(name, { exact: true }) }).getByTestId("item-row");
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const film = largestRow("Bruiloft Sirel en Dovan.mkv");
    await expect.poll(() => film.getByTestId("row-folder").textContent()).toBe("Users\\Veltrin\\Videos");
    await expect.poll(() => largestRow("pagefile.sys").getByTestId("row-folder").textContent()).toBe("C:");
    await page.mouse.move(5, 790);
    await chartAtRest(page);
    await screenshot(page, "largest-folders");

    await page.getByRole("tab", { name: "Inhoud" }).click();
    await page.getByRole("button", { name: "Inzoomen op Windows" }).click();
    const current = page.getByRole("button", { name: "Windows", exact: true }).and(page.locator("[aria-current]"));
    await current.waitFor();
    await expect.poll(() => current.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const rows = list(page).locator('li[data-row-key^="largest:"]').getByTestId("item-row");
    await rows.first().waitFor();
    await expect.poll(() => rows.first().getByRole("img", { name: "Beschermd door Windows" }).count()).toBe(1);
    for (const r of await rows.all()) {
      expect(await r.getByRole("button", { name: "Beschermd door Windows" }).isDisabled()).toBe(true);
      expect(await r.getByTestId("row-folder").textContent()).toMatch(/^Windows(\\|$)/);
    }
    // A long folder is cut from the left: its end stays in view.
    const folder = rows.first().getByTestId("row-folder");
    const [cut, endShown] = await folder.evaluate((el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      const text = range.getBoundingClientRect();
      const box = el.getBoundingClientRect();
      return [el.scrollWidth > el.clientWidth, text.right <= box.right + 1 && text.right > box.right - 4];
    });
    if (cut) expect(endShown).toBe(true);
    await screenshot(page, "largest-locked");
    expect(await seriousViolations(page)).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("a big folder", () => {
  it("loads its next rows from the line of further items, keeping the scroll position", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);
    for (const name of ["Program Files (x86)", "Steam", "steamapps"]) {
      await page.getByRole("button", { name: `Inzoomen op ${name}` }).click();
      await page.getByRole("button", { name, exact: true }).and(page.locator("[aria-current]")).waitFor();
    }
    const rows = list(page).locator('li[data-row-key^="folders:"]');
    await expect.poll(() => rows.count()).toBe(50);
    const more = list(page).getByRole("button", { name: "Nog 2.950 kleinere items" });
    await more.scrollIntoViewIfNeeded();
    const top = await list(page).evaluate((el) => el.scrollTop);
    expect(top).toBeGreaterThan(0);
    await more.click();
    await expect.poll(() => rows.count()).toBe(250);
    await list(page).getByRole("button", { name: "Nog 2.750 kleinere items" }).waitFor();
    expect(await list(page).evaluate((el) => el.scrollTop)).toBe(top);
    await screenshot(page, "more-rows");

    // From the keyboard, the focus goes on to the first new row.
    await page.keyboard.press("Shift");
    await list(page).getByRole("button", { name: "Nog 2.750 kleinere items" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => rows.count()).toBe(450);
    const focusedIndex = await page.evaluate(() => {
      const li = document.activeElement?.closest("li[data-row-key]");
      return li ? [...document.querySelectorAll('#results-list li[data-row-key^="folders:"]')].indexOf(li) : -1;
    });
    expect(focusedIndex).toBe(250);
    expect(errors).toEqual([]);
    await context.close();
  });
});
