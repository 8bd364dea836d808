// The browser mode's bridge script (served by `tallyroot --serve`) in Chromium: its folder dialog
// speaks the page's language.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { openPage, servedPage } from "./helpers";

const env = servedPage();
const BRIDGE = readFileSync(resolve(fileURLToPath(new URL(".", import.meta.url)), "../../src/host/js/serve-bridge.js"), "utf8");

describe("browser-mode folder dialog", () => {
  it.each([
    [{ "app-language": "en" }, "Choose a folder"],
    [{ "app-language": "nl" }, "Map kiezen"],
    [{ "app-language": '"en"' }, "Choose a folder"],
  ])("with %j stored is titled %s", async (storage, title) => {
    const { page, context } = await openPage(env.browser, "about:blank", { storage });
    await context.addInitScript(BRIDGE);
    await page.goto(env.server.url);
    await page.waitForFunction(() => "tallyrootHost" in window);
    await page.evaluate(() => {
      void (window as unknown as { tallyrootHost: { pickFolder(): Promise<unknown> } }).tallyrootHost.pickFolder();
    });
    await expect.poll(() => page.locator("#tallyroot-folder-title").textContent()).toBe(title);
    await context.close();
  });

  it("follows a change of language made on the page", async () => {
    const { page, context } = await openPage(env.browser, "about:blank", { storage: { "app-language": "nl" } });
    await context.addInitScript(BRIDGE);
    await page.goto(env.server.url);
    await page.getByRole("button", { name: "Menu openen" }).click();
    await page.getByRole("button", { name: "EN", exact: true }).click();
    await page.keyboard.press("Escape");
    await page.evaluate(() => {
      void (window as unknown as { tallyrootHost: { pickFolder(): Promise<unknown> } }).tallyrootHost.pickFolder();
    });
    await expect.poll(() => page.locator("#tallyroot-folder-title").textContent()).toBe("Choose a folder");
    await context.close();
  });
});
