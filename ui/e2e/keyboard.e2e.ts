// The page from the keyboard alone, in Chromium against the built page on the demo backend: every
// control shows its focus ring, zooming keeps the focus in the list, and undo is close at hand.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { chartAtRest, openPage, openResults, servedPage } from "./helpers";

const env = servedPage();

interface Focused {
  /** Tag and accessible name (or text) of the focused element. */
  what: string;
  outlineStyle: string;
  outlineWidth: number;
}

async function focused(page: Page): Promise<Focused | null> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return null;
    const style = getComputedStyle(el);
    const name = el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 40) ?? "";
    return {
      what: `${el.tagName.toLowerCase()} ${name}`,
      outlineStyle: style.outlineStyle,
      outlineWidth: parseFloat(style.outlineWidth),
    };
  });
}

/** Presses Tab up to `presses` times and records every element that took the focus. */
async function tabThrough(page: Page, presses: number): Promise<Focused[]> {
  const seen: Focused[] = [];
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press("Tab");
    const f = await focused(page);
    if (f) seen.push(f);
  }
  return seen;
}

/** Focuses like a keyboard user would: after a key press, so that the browser counts it as keyboard focus. */
async function keyFocus(page: Page, target: Locator) {
  await page.keyboard.press("Shift");
  await target.focus();
}

const withoutRing = (seen: Focused[]) => seen.filter((f) => f.outlineStyle === "none" || !(f.outlineWidth > 0));
const names = (seen: Focused[]) => seen.map((f) => f.what);

describe.each(["light", "dark"] as const)("focus ring in the %s theme", (mode) => {
  it("shows on every kind of control reached with Tab", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      storage: { "app-theme-mode": mode },
    });
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();

    // Home: menu, drive cards, folder card, saved-scan card, Scan, the maker's link.
    const home = await tabThrough(page, 8);
    expect(names(home).join("\n")).toMatch(/Menu openen[\s\S]*C:[\s\S]*Map kiezen[\s\S]*Opgeslagen scan openen[\s\S]*Scannen/);
    expect(withoutRing(home)).toEqual([]);

    // Menu: close button, mode chips, background swatches, language chips, size chips, exclusions, following
    // changes, clearing the history, updates; then the dialog's close button.
    await keyFocus(page, page.getByRole("button", { name: "Menu openen" }));
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Menu" }).waitFor();
    // The menu keeps the focus inside; wherever it starts, 20 presses go round once.
    const menu = await tabThrough(page, 20);
    for (const name of ["Sluiten", "Licht", "Automatisch", "Aura Mesh", "Material Clean", "NL", "EN", "Op schijf", "Bestandsgrootte", "Uitsluiten…", "Wijzigingen volgen", "Geschiedenis wissen", "Eerdere updates"]) {
      expect(names(menu).join("\n"), name).toContain(name);
    }
    expect(withoutRing(menu)).toEqual([]);
    await keyFocus(page, page.getByRole("button", { name: "Eerdere updates" }));
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Updates" }).waitFor();
    const updates = await tabThrough(page, 2);
    expect(names(updates).join("\n")).toContain("Sluiten");
    expect(withoutRing(updates)).toEqual([]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    // Results: home, crumb, export, rescan, basket, menu, the chart, the compared scan, tab, the
    // filter button, the sort header (one stop), rows (one stop each) and, on the arrow keys, a row's
    // actions; then the drawer's close button.
    await openResults(page);
    await keyFocus(page, page.getByRole("button", { name: "Terug naar schijven" }));
    const results = [(await focused(page))!, ...(await tabThrough(page, 16))];
    expect(names(results).join("\n")).toMatch(
      /Terug naar schijven[\s\S]*C:[\s\S]*Exporteren als JSON[\s\S]*Opnieuw scannen[\s\S]*Opruimlijst openen[\s\S]*Menu openen[\s\S]*Verdeling van[\s\S]*select[\s\S]*Inhoud\nbutton Filteren[^\n]*\nbutton Grootte\nbutton Inzoomen op [^\n]+\nbutton Inzoomen op /,
    );
    expect(names(results).join("\n")).not.toContain("Openen in Verkenner");
    await keyFocus(page, page.locator("#results-list").getByRole("button", { name: /^Inzoomen op / }).first());
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("ArrowRight");
      results.push((await focused(page))!);
    }
    expect(names(results.slice(-3)).join("\n")).toMatch(/Openen in Verkenner\n.*Pad kopi.*\n.*opruimlijst/);
    expect(withoutRing(results)).toEqual([]);
    await keyFocus(page, page.getByRole("button", { name: /Opruimlijst openen/ }));
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    await keyFocus(page, drawer.getByRole("button", { name: "Sluiten" }));
    expect(withoutRing([(await focused(page))!])).toEqual([]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("scan screen from the keyboard", () => {
  it("shows the ring on Stop", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await page.getByRole("button", { name: "Scannen" }).click();
    const stop = page.getByRole("button", { name: "Stoppen" });
    await stop.waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    const f = (await focused(page))!;
    expect(f.what).toContain("Stoppen");
    expect(withoutRing([f])).toEqual([]);
    await context.close();
  });
});

describe("zooming from the keyboard", () => {
  it("keeps the focus in the list: the new folder's first row, and back up the row that opened it", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);
    const nav = page.getByRole("navigation", { name: "Kruimelpad" });
    const crumbs = () => nav.getByRole("listitem").allInnerTexts();
    const activeName = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName);
    const activeInList = () => page.evaluate(() => document.getElementById("results-list")?.contains(document.activeElement) ?? false);

    await keyFocus(page, page.getByRole("button", { name: "Inzoomen op Users" }));
    await page.keyboard.press("Enter");
    await expect.poll(crumbs).toEqual(["C:", "Users"]);
    await expect.poll(activeName).toBe("Inzoomen op Veltrin");
    expect(await activeInList()).toBe(true);

    // One more level down and back: each time the row of the folder just left.
    await page.keyboard.press("Enter");
    await expect.poll(crumbs).toEqual(["C:", "Users", "Veltrin"]);
    await expect.poll(activeInList).toBe(true);
    await page.keyboard.press("Backspace");
    await expect.poll(crumbs).toEqual(["C:", "Users"]);
    await expect.poll(activeName).toBe("Inzoomen op Veltrin");
    await page.keyboard.press("Backspace");
    await expect.poll(crumbs).toEqual(["C:"]);
    await expect.poll(activeName).toBe("Inzoomen op Users");
    // The next row is one Tab press away (past the row's three actions).
    for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
    expect(await activeInList()).toBe(true);
    await chartAtRest(page);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("undo from the keyboard", () => {
  it("takes Ctrl+Z while the offer lasts", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);
    const row = page.getByTestId("item-row").filter({ has: page.getByRole("button", { name: "pagefile.sys", exact: true }) });
    await keyFocus(page, row.getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    await page.keyboard.press("Enter");
    await keyFocus(page, page.getByRole("button", { name: "Opruimlijst openen (1)" }));
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    const confirm = drawer.getByRole("button", { name: "Naar prullenbak" });
    await keyFocus(page, confirm);
    await page.keyboard.press("Enter");
    await expect.poll(() => drawer.getByRole("button", { name: /Zeker weten/ }).count()).toBe(1);
    await page.keyboard.press("Enter");
    const toast = page.locator('.fixed[role="status"]');
    await expect.poll(() => toast.innerText()).toContain("naar de prullenbak");
    await expect.poll(() => row.count()).toBe(0);
    await page.keyboard.press("Control+z");
    await expect.poll(() => toast.innerText()).toBe("1 item teruggezet");
    await expect.poll(() => row.count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });
});
