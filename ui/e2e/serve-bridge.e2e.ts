// The browser mode's bridge script (served by `tallyroot --serve`) in Chromium: it has no dialog of
// its own, so the page shows its folder dialog, in the page's language and with the paths of the
// system the program runs on.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, servedPage } from "./helpers";

const env = servedPage();
const BRIDGE = readFileSync(resolve(fileURLToPath(new URL(".", import.meta.url)), "../../src/host/js/serve-bridge.js"), "utf8");

/** Run in the page before the bridge: the paths of the scans the page starts, in window.__scans.
 *  The page's server has no event stream, so a stand-in one is ready at once and stays silent. */
function recordScans() {
  const w = window as unknown as { __scans: string[]; EventSource: unknown };
  w.__scans = [];
  w.EventSource = class extends EventTarget {
    static CLOSED = 2;
    readyState = 1;
    constructor() {
      super();
      setTimeout(() => this.dispatchEvent(new Event("ready")), 0);
    }
    close() {}
  };
  const original = window.fetch;
  window.fetch = (input, init) => {
    const body = typeof init?.body === "string" ? (JSON.parse(init.body) as unknown) : null;
    for (const request of Array.isArray(body) ? body : [body]) {
      const r = request as { command?: string; args?: { path?: string } } | null;
      if (r?.command === "start_scan") w.__scans.push(String(r.args?.path));
    }
    return original(input, init);
  };
}

async function withBridge(storage: Record<string, string>, platform = "linux") {
  const { page, context } = await openPage(env.browser, "about:blank", { storage, init: recordScans });
  await context.addInitScript(BRIDGE.replace("@PLATFORM@", platform));
  await page.goto(env.server.url);
  await page.waitForFunction(() => "tallyrootHost" in window);
  return { page, context };
}

const openFolderDialog = (page: Page) => page.getByRole("button", { name: /^(Map kiezen|Choose folder)/ }).click();

describe("browser-mode bridge", () => {
  it("says it has no dialog, and the page shows its own", async () => {
    const { page, context } = await withBridge({ "app-language": "nl" });
    type Host = Record<string, unknown>;
    expect(
      await page.evaluate(() => {
        const host = (window as unknown as { tallyrootHost: Host }).tallyrootHost;
        return [host.dialogs, typeof host.pickFolder, typeof host.pickFile];
      }),
    ).toEqual(["page", "undefined", "undefined"]);
    await openFolderDialog(page);
    await page.getByRole("dialog", { name: "Map kiezen" }).waitFor();
    await context.close();
  });

  it.each([
    [{ "app-language": "en" }, "Choose a folder"],
    [{ "app-language": '"en"' }, "Choose a folder"],
    [{ "app-language": "nl" }, "Map kiezen"],
  ])("with %j stored, the dialog is titled %s", async (storage, title) => {
    const { page, context } = await withBridge(storage);
    await openFolderDialog(page);
    await page.getByRole("dialog", { name: title }).waitFor();
    await context.close();
  });

  it("follows a change of language made on the page", async () => {
    const { page, context } = await withBridge({ "app-language": "nl" });
    await page.getByRole("button", { name: "Menu openen" }).click();
    await page.getByRole("button", { name: "EN", exact: true }).click();
    await page.keyboard.press("Escape");
    await openFolderDialog(page);
    await page.getByRole("dialog", { name: "Choose a folder" }).waitFor();
    await context.close();
  });

  it("on Windows takes drive and share paths written with either slash, and refuses other forms", async () => {
    const { page, context } = await withBridge({ "app-language": "en" }, "windows");
    const dialog = page.getByRole("dialog", { name: "Choose a folder" });
    const input = dialog.getByLabel(/Full path/);
    const scans = () => page.evaluate(() => (window as unknown as { __scans: string[] }).__scans.slice());
    const chosen: Record<string, string> = {
      "c:/Users//an/./x/..": "C:\\Users\\an",
      "\\\\srv\\share\\..": "\\\\srv\\share",
    };
    for (const [typed, path] of Object.entries(chosen)) {
      await openFolderDialog(page);
      // The listing of the folder it opens on has been asked and answered (here: refused).
      await expect.poll(() => dialog.locator("p[aria-live]").textContent()).not.toBe("Loading…");
      await input.fill(typed);
      await page.keyboard.press("Enter");
      await expect.poll(async () => (await scans()).at(-1), { message: typed }).toBe(path);
      await page.getByRole("heading", { name: "Choose a drive" }).waitFor();
    }
    await openFolderDialog(page);
    await input.fill("\\\\srv");
    await dialog.getByRole("button", { name: "Choose", exact: true }).click();
    await dialog.getByRole("alert").getByText("Enter a full path, such as C:\\Users.").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await scans()).toHaveLength(2);
    await context.close();
  });
});
