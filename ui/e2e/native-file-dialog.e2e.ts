// The browser mode's file dialog (`tallyroot --serve`), which the page shows itself: opening a file
// and naming a new one, browsing the host's folders and files through list_folders.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { program } from "./program";
import { openPage, screenshot } from "./helpers";
import { nativeSuite } from "./nativeSuite";

const env = nativeSuite("file-dialog", {
  prepare(work) {
    mkdirSync(join(work, "saved", "older"), { recursive: true });
    writeFileSync(join(work, "saved", "b-scan.json"), "[]");
    writeFileSync(join(work, "saved", "a-scan.json"), "[]");
    mkdirSync(join(work, "tree"));
    writeFileSync(join(work, "tree", "x.bin"), "x");
  },
});

/** Run in the page before its scripts: the bridge commands it sends, in window.__sent. */
function recordCommands() {
  const w = window as unknown as { __sent: { command: string; args: Record<string, unknown> }[] };
  w.__sent = [];
  const original = window.fetch;
  window.fetch = (input, init) => {
    if (typeof init?.body === "string" && String(input).includes("bridge/invoke")) {
      const body = JSON.parse(init.body) as typeof w.__sent | (typeof w.__sent)[number];
      w.__sent.push(...(Array.isArray(body) ? body : [body]));
    }
    return original(input, init);
  };
}
const sent = (page: Page, command: string) =>
  page.evaluate(
    (c) => (window as unknown as { __sent: { command: string; args: { path?: string } }[] }).__sent.filter((s) => s.command === c).map((s) => s.args.path),
    command,
  );

describe.skipIf(!program)("browser-mode file dialog", () => {
  it("opens a file picked from the listed folder, and asks for a name when only a folder is given", async () => {
    const { work, browser, address } = env;
    const { page, context, errors } = await openPage(browser, address.href, {
      storage: { "app-language": '"en"' },
      init: recordCommands,
    });
    await page.getByRole("button", { name: /Open a saved scan/ }).click();
    const dialog = page.getByRole("dialog", { name: "Open a saved scan" });
    await dialog.waitFor();
    const input = dialog.getByLabel("Full path of a file on this computer");
    const entries = dialog.getByRole("list", { name: "Folders and files in this folder" }).getByRole("button");
    await input.fill(join(work, "saved") + "/");
    await expect.poll(() => entries.allInnerTexts()).toEqual(["older/", "a-scan.json", "b-scan.json"]);
    await screenshot(page, "native-file-open");

    await dialog.getByRole("button", { name: "Open", exact: true }).click();
    await dialog.getByRole("alert").getByText("Give the name of a file after the folder.").waitFor();
    await entries.filter({ hasText: "b-scan.json" }).click();
    expect(await input.inputValue()).toBe(join(work, "saved", "b-scan.json"));
    await dialog.getByRole("button", { name: "Open", exact: true }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => sent(page, "open_scan")).toEqual([join(work, "saved", "b-scan.json")]);
    // "[]" is no saved scan: the page says so in its toast.
    await page.locator('.fixed[role="status"]').getByText(/could not be opened as a scan/).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it("names a new file from the suggested name, which stays while the folder changes; cancel writes nothing", async () => {
    const { work, browser, address } = env;
    const { page, context, errors } = await openPage(browser, address.href, {
      storage: { "app-language": '"nl"' },
      init: recordCommands,
    });
    // A result to export: a folder chosen in the folder dialog.
    await page.getByRole("button", { name: /Map kiezen/ }).click();
    const folder = page.getByRole("dialog", { name: "Map kiezen" });
    await folder.getByLabel(/Volledig pad/).fill(join(work, "tree"));
    await folder.getByRole("button", { name: "Kiezen" }).click();
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 15_000 });

    await page.getByRole("button", { name: "Exporteren als JSON" }).click();
    const dialog = page.getByRole("dialog", { name: "Scan opslaan als" });
    await dialog.waitFor();
    const input = dialog.getByLabel("Volledig pad van het nieuwe bestand");
    // Opens on the scanned folder's name and the day, in the documents folder: not in the scanned
    // folder, where the file would count as growth in the next scan.
    const first = await input.inputValue();
    expect(first).toMatch(/^\/.*\/tree-\d{4}-\d{2}-\d{2}\.json$/);
    expect(first.startsWith(join(work, "tree") + "/")).toBe(false);
    await input.fill(join(work, "saved", "saved-2026-12-19.json"));
    const entries = dialog.getByRole("list", { name: "Mappen en bestanden in deze map" }).getByRole("button");
    await expect.poll(() => entries.allInnerTexts()).toEqual(["older/", "a-scan.json", "b-scan.json"]);
    await entries.filter({ hasText: "older/" }).click();
    await expect.poll(() => input.inputValue()).toBe(join(work, "saved", "older", "saved-2026-12-19.json"));
    await dialog.getByRole("button", { name: "Opslaan" }).click();
    await page.locator('.fixed[role="status"]').getByText(/^Opgeslagen in /).waitFor();
    expect(await sent(page, "export_scan")).toEqual([join(work, "saved", "older", "saved-2026-12-19.json")]);
    expect(existsSync(join(work, "saved", "older", "saved-2026-12-19.json"))).toBe(true);

    // The next export starts where the last one went.
    await page.getByRole("button", { name: "Exporteren als JSON" }).click();
    await dialog.waitFor();
    expect(await input.inputValue()).toMatch(new RegExp(`^${join(work, "saved", "older")}/tree-\\d{4}-\\d{2}-\\d{2}\\.json$`));
    await dialog.getByRole("button", { name: "Annuleren" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await sent(page, "export_scan")).toHaveLength(1);
    expect(errors).toEqual([]);
    await context.close();
  });
});
