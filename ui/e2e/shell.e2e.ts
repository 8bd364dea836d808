import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, screenshot, servedPage, seriousViolations } from "./helpers";

const env = servedPage();

async function homeReady(page: Page) {
  await page.getByRole("heading", { name: /Kies een schijf|Choose a drive/ }).waitFor();
  await page.getByRole("list", { name: /Kies een schijf|Choose a drive/ }).getByRole("listitem").nth(3).waitFor();
}

describe("home screen", () => {
  it("shows the three drive cards in order, then the folder and saved-scan cards, and selects and scans on double click", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    const cards = page.getByRole("list", { name: "Kies een schijf" }).getByRole("button");
    await expect.poll(() => cards.count()).toBe(5);
    const titles = await cards.evaluateAll((els) => els.map((e) => e.querySelector(".truncate")?.textContent ?? e.textContent));
    expect(titles.slice(0, 3)).toEqual(["Windows (C:)", "Data (D:)", "USB-stick (E:)"]);
    expect(await cards.nth(3).textContent()).toContain("Map kiezen");
    expect(await cards.nth(4).textContent()).toContain("Opgeslagen scan openen");
    expect(await cards.nth(0).getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByText("Voorbeeld met voorbeeldgegevens").isVisible()).toBe(true);
    // Every drive card has its ring, and the free space has counted up to its figure.
    expect(await page.locator('[data-testid="usage-value"]').count()).toBe(3);
    await expect.poll(() => cards.nth(2).textContent(), { timeout: 5000 }).toContain("41,0");
    expect(await cards.nth(2).textContent()).toContain("van 58,0 GB");

    await cards.nth(1).click();
    expect(await cards.nth(1).getAttribute("aria-pressed")).toBe("true");
    expect(await cards.nth(0).getAttribute("aria-pressed")).toBe("false");

    await cards.nth(2).dblclick();
    await page.getByRole("heading", { name: "Bezig met scannen" }).waitFor({ state: "attached" });
    await expect.poll(() => page.getByRole("status").first().textContent()).toContain("E:");
    expect(errors).toEqual([]);
    await context.close();
  });

  it("has no serious accessibility violations", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    expect(await seriousViolations(page)).toEqual([]);
    await context.close();
  });
});

describe("scan screen", () => {
  it("shows the counters, the current path and the bar, and Stop goes home with the toast", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    await page.getByRole("button", { name: "Scannen" }).click();
    const main = page.locator('main[aria-busy="true"]');
    await main.waitFor();
    await expect.poll(() => page.getByTestId("scan-current").textContent()).toMatch(/^C:\\/);
    const disc = main.getByRole("status");
    expect(await disc.textContent()).toMatch(/^C:.*(B|KB|MB|GB).*bestanden$/);
    expect(await page.getByTestId("scan-bar").count()).toBe(1);
    expect(await page.getByTestId("scan-progress-circle").count()).toBe(1);
    // The demo's scan ends on its own after 2.6 s, so Stop comes at once; the scan screen's
    // accessibility is checked against a bridge whose scan runs until it is stopped.
    await page.getByRole("button", { name: "Stoppen" }).click();
    await homeReady(page);
    await expect.poll(() => page.locator('.fixed[role="status"]').textContent()).toMatch(/^Scan gestopt: C:\\/);
    // The stopped scan never turns into a result.
    await page.waitForTimeout(3000);
    expect(await page.getByRole("region", { name: "Resultaat" }).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("a folder scan has neither bar nor progress circle and ends on the results screen", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    await page.getByRole("button", { name: /Map kiezen/ }).click();
    await page.locator('main[aria-busy="true"]').waitFor();
    expect(await page.getByTestId("scan-bar").count()).toBe(0);
    expect(await page.getByTestId("scan-progress-circle").count()).toBe(0);
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 10_000 });
    await context.close();
  });
});

describe("reduced motion", () => {
  it("hides the radar sweep and still shows the scan's figures", async () => {
    const { page, context } = await openPage(env.browser, env.server.url, { reducedMotion: "reduce" });
    await homeReady(page);
    await page.getByRole("button", { name: "Scannen" }).click();
    await page.locator('main[aria-busy="true"]').waitFor();
    await expect.poll(() => page.getByTestId("scan-current").textContent()).toMatch(/^C:\\/);
    expect(await page.locator(".tr-radar").count()).toBe(0);
    expect(await page.getByTestId("scan-progress-circle").count()).toBe(1);
    await context.close();
  });
});

describe("settings menu", () => {
  it("switches language, mode and background at once and keeps them over a reload", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    await page.getByRole("button", { name: "Menu openen" }).click();
    const menu = page.getByRole("dialog", { name: "Menu" });
    await menu.waitFor();
    expect(await seriousViolations(page)).toEqual([]);

    await menu.getByRole("button", { name: "EN", exact: true }).click();
    await page.getByRole("dialog", { name: "Menu" }).getByRole("heading", { name: "Appearance" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
    const body = await page.evaluate(() => document.body.innerText);
    for (const dutch of ["Kies een schijf", "Map kiezen", "Scannen", "Weergave", "Licht", "Taal", "Eerdere updates", "vrij"]) {
      expect(body, dutch).not.toContain(dutch);
    }
    expect(body).toContain("Choose a drive");
    expect(await page.title()).toBe("Tallyroot");

    await page.getByRole("dialog").getByRole("button", { name: "Dark" }).click();
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
    await page.getByRole("dialog").getByRole("button", { name: "Ocean Calm" }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("ocean_calm");
    expect(await page.getByRole("dialog").getByRole("button", { name: "Ocean Calm" }).getAttribute("aria-pressed")).toBe("true");
    expect(
      await page.evaluate(() => [
        localStorage.getItem("app-language"),
        localStorage.getItem("app-theme-mode"),
        localStorage.getItem("app-theme-bg"),
      ]),
    ).toEqual(["en", "dark", "ocean_calm"]);

    await page.reload();
    await page.getByRole("heading", { name: "Choose a drive" }).waitFor();
    const marks = await page.evaluate(() => [
      document.documentElement.lang,
      document.documentElement.classList.contains("dark"),
      document.documentElement.dataset.theme,
    ]);
    expect(marks).toEqual(["en", true, "ocean_calm"]);
    await context.close();
  });

  it("applies the stored dark theme before the first paint", async () => {
    const { page, context } = await openPage(env.browser, env.server.url, {
      storage: { "app-theme-mode": '"dark"', "app-theme-bg": "warm_sunset" },
    });
    // The pre-paint script has run by the time the document is parsed.
    await page.waitForLoadState("domcontentloaded");
    const marks = await page.evaluate(() => [document.documentElement.className, document.documentElement.dataset.theme]);
    expect(marks[0]).toContain("dark");
    expect(marks[1]).toBe("warm_sunset");
    await context.close();
  });

  it("Escape with the updates dialog over the menu closes only the dialog, then the menu", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await homeReady(page);
    const opener = page.getByRole("button", { name: "Menu openen" });
    await opener.click();
    const menu = page.getByRole("dialog", { name: "Menu" });
    await menu.waitFor();
    await menu.getByRole("button", { name: "Eerdere updates" }).click();
    const updates = page.getByRole("dialog", { name: "Updates" });
    await updates.waitFor();
    expect(await updates.getByText("Deze versie").count()).toBe(1);
    expect(await seriousViolations(page)).toEqual([]);
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.closest('[role="dialog"]')?.textContent))
      .toContain("Updates");
    await page.keyboard.press("Escape");
    await updates.waitFor({ state: "detached" });
    expect(await menu.isVisible()).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Eerdere updates");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Menu openen");
    await context.close();
  });
});

describe("first start", () => {
  it.each([
    ["en-US", {}, "Choose a drive", "en"],
    ["nl-BE", {}, "Kies een schijf", "nl"],
    ["de-DE", {}, "Choose a drive", "en"],
    ["en-GB", { "app-language": "nl" }, "Kies een schijf", "nl"],
    ["nl-NL", { "app-language": "en" }, "Choose a drive", "en"],
  ])("on a %s system with %j stored speaks the right language", async (locale, storage, heading, lang) => {
    const { page, context } = await openPage(env.browser, env.server.url, { locale, storage });
    await page.getByRole("heading", { name: heading }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(lang);
    await context.close();
  });
});

describe("home screen layout", () => {
  /** A host with one drive, so that the cards do not fill the row. */
  function oneDriveHost() {
    (window as unknown as Record<string, unknown>).tallyrootHost = {
      platform: "linux",
      invoke: (command: string) =>
        command === "list_drives"
          ? Promise.resolve([{ path: "/", label: "", total: 512 * 2 ** 30, free: 100 * 2 ** 30, used: 412 * 2 ** 30, reserved: 0, removable: false }])
          : Promise.reject("onbekend"),
      listen: () => Promise.resolve(() => {}),
      pickFolder: () => Promise.resolve(null),
      openUrl: () => Promise.resolve(),
    };
  }

  it.each([
    ["the demo's drives", 1400, false],
    ["one drive", 1200, true],
    ["one drive", 760, true],
  ])("centres the cards with %s at %i px", async (_, width, oneDrive) => {
    const { page, context } = await openPage(env.browser, "about:blank", { viewport: { width, height: 800 } });
    if (oneDrive) await context.addInitScript(oneDriveHost);
    await page.goto(env.server.url);
    const cards = page.getByRole("list", { name: "Kies een schijf" }).getByRole("listitem");
    await expect.poll(() => cards.count()).toBe(oneDrive ? 3 : 5);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
    const boxes = await Promise.all((await cards.all()).map(async (c) => (await c.boundingBox())!));
    const left = Math.min(...boxes.map((b) => b.x));
    const right = Math.max(...boxes.map((b) => b.x + b.width));
    expect(Math.abs(left - (width - right))).toBeLessThan(2);
    await screenshot(page, `home-centred-${oneDrive ? "one" : "demo"}-${width}`);
    await context.close();
  });
});
