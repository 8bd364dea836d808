// The browser mode's file dialog (`tallyroot --serve`): opening a file and naming a new one,
// browsing the host's folders and files through list_folders.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { program, startServe, type Served } from "./program";
import { launchBrowser, openPage, screenshot } from "./helpers";

let served: Served;
let address: string;
let browser: Browser;
let work: string;

beforeAll(async () => {
  if (!program) return;
  work = mkdtempSync(join(tmpdir(), "tallyroot-file-dialog-"));
  mkdirSync(join(work, "saved", "older"), { recursive: true });
  writeFileSync(join(work, "saved", "b-scan.json"), "[]");
  writeFileSync(join(work, "saved", "a-scan.json"), "[]");
  served = await startServe(join(work, "data"));
  address = served.address.href;
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await served?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Starts the dialog from the page; its answer lands in window.__picked. */
const ask = (page: Page, mode: string, name?: string) =>
  page.evaluate(
    ([m, n]) => {
      const w = window as unknown as { __picked: Promise<unknown>; tallyrootHost: { pickFile(m: string, n?: string): Promise<unknown> } };
      w.__picked = w.tallyrootHost.pickFile(m!, n);
    },
    [mode, name],
  );
const answer = (page: Page) => page.evaluate(() => (window as unknown as { __picked: Promise<unknown> }).__picked);

describe.skipIf(!program)("browser-mode file dialog", () => {
  it("opens a file picked from the listed folder, and asks for a name when only a folder is given", async () => {
    const { page, context, errors } = await openPage(browser, address, { storage: { "app-language": '"en"' } });
    await page.getByRole("button", { name: /Open a saved scan/ }).waitFor();
    await ask(page, "open");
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
    expect(await answer(page)).toBe(join(work, "saved", "b-scan.json"));
    expect(errors).toEqual([]);
    await context.close();
  });

  it("names a new file from the suggested name, which stays while the folder changes; cancel answers null", async () => {
    const { page, context, errors } = await openPage(browser, address, { storage: { "app-language": '"nl"' } });
    await page.getByRole("button", { name: /Opgeslagen scan openen/ }).waitFor();
    await ask(page, "save", "saved-2026-12-19.json");
    const dialog = page.getByRole("dialog", { name: "Scan opslaan als" });
    await dialog.waitFor();
    const input = dialog.getByLabel("Volledig pad van het nieuwe bestand");
    expect(await input.inputValue()).toMatch(/\/saved-2026-12-19\.json$/);
    await input.fill(join(work, "saved", "saved-2026-12-19.json"));
    const entries = dialog.getByRole("list", { name: "Mappen en bestanden in deze map" }).getByRole("button");
    await expect.poll(() => entries.allInnerTexts()).toEqual(["older/", "a-scan.json", "b-scan.json"]);
    await entries.filter({ hasText: "older/" }).click();
    await expect.poll(() => input.inputValue()).toBe(join(work, "saved", "older", "saved-2026-12-19.json"));
    await dialog.getByRole("button", { name: "Opslaan" }).click();
    expect(await answer(page)).toBe(join(work, "saved", "older", "saved-2026-12-19.json"));

    await ask(page, "save", "x.json");
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Annuleren" }).click();
    expect(await answer(page)).toBeNull();
    expect(await page.evaluate(() => window.tallyrootHost!.pickFile!("wis" as "open").catch((e: unknown) => String(e)))).toMatch(/mode/);
    expect(errors).toEqual([]);
    await context.close();
  });
});
