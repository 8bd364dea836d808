// A Linux host's drive card: df's figures, the system's reserve and the units setting, at a
// phone's width and a desktop's, in both themes.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, screenshot, seriousViolations, servedPage, settled } from "./helpers";

const env = servedPage();

/** A host whose root is an ext4 disk as df -B1 reads it, with a large reserve kept for root. */
function linuxHost() {
  (window as unknown as Record<string, unknown>).tallyrootHost = {
    platform: "linux",
    invoke: (command: string) =>
      command === "list_drives"
        ? Promise.resolve([
            { path: "/", label: "", total: 270553174016, free: 53978128384, used: 48767152128, reserved: 167807893504, removable: false },
            { path: "/media/stick", label: "STICK", total: 32e9, free: 30e9, used: 2e9, reserved: 0, removable: true },
          ])
        : Promise.reject("onbekend"),
    listen: () => Promise.resolve(() => {}),
    pickFolder: () => Promise.resolve(null),
    openUrl: () => Promise.resolve(),
  };
}

const CIRCUMFERENCE = 2 * Math.PI * 42;

async function openHome(width: number, colorScheme: "light" | "dark", storage: Record<string, string> = {}) {
  const opened = await openPage(env.browser, env.server.url, {
    viewport: { width, height: 800 },
    colorScheme,
    storage: { "app-theme-mode": colorScheme, ...storage },
    init: linuxHost,
  });
  const cards = opened.page.getByRole("list", { name: /Kies een schijf|Choose a drive/ }).getByRole("button");
  await expect.poll(() => cards.count()).toBe(4);
  await settled(opened.page);
  return { ...opened, cards };
}

/** The share the card's ring shows, from how much of its circle is drawn. */
const ringShare = (page: Page, card: number) =>
  page
    .locator('[data-testid="usage-value"]')
    .nth(card)
    .evaluate((el) => Number(getComputedStyle(el).strokeDashoffset.replace("px", "")))
    .then((offset) => 1 - offset / CIRCUMFERENCE);

describe("a Linux drive card", () => {
  it.each([
    [360, "light"],
    [360, "dark"],
    [1440, "light"],
    [1440, "dark"],
  ] as const)("at %i px in %s reads as df does and names the reserve", async (width, scheme) => {
    const { page, context, errors, cards } = await openHome(width, scheme);
    const root = cards.nth(0);
    expect(await root.innerText()).toMatch(/271 GB[\s\S]*54,0\s*GB vrij[\s\S]*van 271 GB\s*168 GB gereserveerd voor het systeem/);
    // df's Use% for these figures is 48 %: used ÷ (used + available), not (total − available) ÷ total.
    expect(await ringShare(page, 0)).toBeCloseTo(48767152128 / (48767152128 + 53978128384), 2);
    expect(await cards.nth(1).innerText()).not.toContain("gereserveerd");
    // The reserve's line stays inside its card.
    const card = (await root.boundingBox())!;
    const line = (await root.getByTestId("drive-reserved").boundingBox())!;
    expect(line.x).toBeGreaterThanOrEqual(card.x);
    expect(line.x + line.width).toBeLessThanOrEqual(card.x + card.width);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, `linux-drive-card-${width}-${scheme}`);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("switches to binary units from the keyboard, in English at a phone's width", async () => {
    const { page, context, errors, cards } = await openHome(360, "dark", { "app-language": "en" });
    expect(await cards.nth(0).innerText()).toContain("of 271 GB");
    await page.getByRole("button", { name: "Open menu" }).focus();
    await page.keyboard.press("Enter");
    const menu = page.getByRole("dialog", { name: "Menu" });
    const binary = menu.getByRole("group", { name: "Units" }).getByRole("button", { name: "binary (KiB)" });
    await binary.waitFor();
    for (let i = 0; i < 40 && !(await binary.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => binary.getAttribute("aria-pressed")).toBe("true");
    const chip = (await binary.boundingBox())!;
    expect(chip.x + chip.width).toBeLessThanOrEqual(360);
    await settled(page);
    await screenshot(page, "linux-units-setting-360-dark");
    await page.keyboard.press("Escape");
    await expect.poll(() => menu.count()).toBe(0);
    await settled(page);
    expect(await cards.nth(0).innerText()).toMatch(/50\.3\s*GiB free[\s\S]*of 252 GiB\s*156 GiB reserved for the system/);
    expect(errors).toEqual([]);
    await context.close();
  });
});
