// The browser mode's file dialog (`tallyroot --serve`): opening a file and naming a new one,
// browsing the host's folders and files through list_folders.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, openPage, screenshot } from "./helpers";

const here = fileURLToPath(new URL(".", import.meta.url));
/** The program under test: TALLYROOT_BIN (set by CTest), else a build in the usual places. */
const program =
  process.env.TALLYROOT_BIN ??
  ["release", "debug", "host-dev"]
    .map((build) => resolve(here, "../../build", build, "src/tallyroot"))
    .find((candidate) => existsSync(candidate));

let child: ChildProcess;
let address: string;
let browser: Browser;
let work: string;

beforeAll(async () => {
  if (!program) return;
  work = mkdtempSync(join(tmpdir(), "tallyroot-file-dialog-"));
  mkdirSync(join(work, "saved", "older"), { recursive: true });
  writeFileSync(join(work, "saved", "b-scan.json"), "[]");
  writeFileSync(join(work, "saved", "a-scan.json"), "[]");
  child = spawn(program, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: join(work, "data"), DISPLAY: "", WAYLAND_DISPLAY: "" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  address = await new Promise<string>((ok, fail) => {
    let out = "";
    child.stdout!.on("data", (c: Buffer) => {
      out += c.toString();
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m) ok(m[0]);
    });
    child.on("exit", (code) => fail(new Error(`tallyroot --serve ended with ${code}: ${out}`)));
  });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  if (child && child.exitCode === null) {
    child.kill("SIGTERM");
    await new Promise((ok) => child.once("exit", ok));
  }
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
