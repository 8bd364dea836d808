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

  it("on Windows takes drive and share paths written with either slash, and refuses other forms", async () => {
    const { page, context } = await openPage(env.browser, "about:blank", { storage: { "app-language": "en" } });
    await context.addInitScript(BRIDGE.replace("@PLATFORM@", "windows"));
    await page.goto(env.server.url);
    await page.waitForFunction(() => "tallyrootHost" in window);
    type Bridge = { tallyrootHost: { platform: string; pickFolder(): Promise<string | null> } };
    expect(await page.evaluate(() => (window as unknown as Bridge).tallyrootHost.platform)).toBe("windows");
    const dialog = page.getByRole("dialog", { name: "Choose a folder" });
    const input = dialog.getByLabel(/Full path/);
    const open = async () => {
      const answer = page.evaluate(() => (window as unknown as Bridge).tallyrootHost.pickFolder());
      await dialog.waitFor();
      // The listing of the folder it opens on has been asked and answered (here: refused).
      await expect.poll(() => dialog.locator("p[aria-live]").textContent()).not.toBe("Loading…");
      return answer;
    };
    const chosen: Record<string, string> = {
      "c:/Users//an/./x/..": "C:\\Users\\an",
      "C:": "C:\\",
      "D:\\": "D:\\",
      "\\\\srv\\share\\d\\": "\\\\srv\\share\\d",
      "\\\\srv\\share\\..": "\\\\srv\\share",
    };
    for (const [typed, path] of Object.entries(chosen)) {
      const answer = open();
      await input.fill(typed);
      await dialog.getByRole("button", { name: "Choose", exact: true }).click();
      expect(await answer, typed).toBe(path);
    }
    for (const typed of ["/tmp", "relative", "C:relative", "\\\\?\\C:\\x", "\\\\.\\pipe\\x", "\\\\srv"]) {
      const answer = open();
      await input.fill(typed);
      await dialog.getByRole("button", { name: "Choose", exact: true }).click();
      await dialog.getByRole("alert").getByText("Enter a full path, such as C:\\Users.").waitFor();
      await dialog.getByRole("button", { name: "Cancel" }).click();
      expect(await answer, typed).toBeNull();
    }
    await context.close();
  });
});
