// History and saved scans against the real program: `tallyroot --serve FOLDER` scans a fixture, the
// disk changes, a rescan shows exactly what grew and what went; the result is exported through the
// browser mode's file dialog and opened again as a read-only tree. Nothing on the disk changes
// but what the test itself writes.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { fileHashes, program } from "./program";
import { openPage, screenshot, settled } from "./helpers";
import { nativeSuite } from "./nativeSuite";

const MiB = 1 << 20;
// Folders of a megabyte and more are kept in the history, so the fixture's folders are that big.
const BEFORE: Record<string, number> = {
  "media/film.mkv": 3 * MiB,
  "docs/report.pdf": 2 * MiB,
  "old/backup.tar": 2 * MiB,
};

const env = nativeSuite("saved", {
  prepare(work) {
    for (const [path, size] of Object.entries(BEFORE)) write(join(work, "fixture", path), size);
    mkdirSync(join(work, "exports"));
  },
  args: (work) => [join(work, "fixture")],
});
let address: string;
let browser: Browser;
let work: string;
let tree: string;
beforeAll(() => {
  ({ work, browser } = env);
  address = env.address.href;
  tree = join(work, "fixture");
});

function write(path: string, size: number) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, Buffer.alloc(size, path));
}

const list = (page: Page) => page.locator("#results-list");
const row = (page: Page, name: string) =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });
/** The snapshot files the program has written. */
const savedSnapshots = () => {
  const history = join(work, "data", "com.brakton.Tallyroot", "history");
  if (!existsSync(history)) return [];
  return readdirSync(history).flatMap((root) => readdirSync(join(history, root)).filter((f) => f.endsWith(".snap")));
};
const snapshots = (page: Page) =>
  page.evaluate(() => window.tallyrootHost!.invoke("list_snapshots", {})) as Promise<unknown[]>;

describe.skipIf(!program)("history and saved scans in the browser mode", () => {
  it("shows what changed since the last scan, exports the tree and opens it read-only", async () => {
    const { page, context, errors } = await openPage(browser, address, { viewport: { width: 1200, height: 800 } });
    const region = page.getByRole("region", { name: "Resultaat" });
    await region.waitFor();
    // The first scan's snapshot is saved off the scan's path: wait until it is on disk.
    await expect.poll(() => savedSnapshots().length, { timeout: 30_000 }).toBe(1);

    // Known changes: media gains 1 MiB, old is removed, new/ appears with 2 MiB.
    write(join(tree, "media/extra.mkv"), 1 * MiB);
    rmSync(join(tree, "old"), { recursive: true });
    write(join(tree, "new/data.bin"), 2 * MiB);
    await page.getByRole("button", { name: "Opnieuw scannen" }).click();
    await expect.poll(async () => (await snapshots(page)).length).toBe(1);

    await expect.poll(() => page.getByTestId("root-change").innerText()).toMatch(/^\+1(,0)? MB sinds /);
    await expect.poll(() => row(page, "media").getByTestId("row-change").innerText()).toMatch(/^\+1(,0)? MB$/);
    // The snapshot keeps no folder under 1 MiB: a folder it lacks grew past that, new or not.
    await expect.poll(() => row(page, "new").innerText()).toContain("over 1 MB gegroeid");
    expect(await row(page, "docs").getByTestId("row-change").count()).toBe(0);
    expect(await row(page, "docs").last().innerText()).not.toMatch(/nieuw|gegroeid/);

    await page.getByRole("tab", { name: "Groei" }).click();
    const grew = page.getByRole("region", { name: "Gegroeid" }).getByTestId("growth-row");
    const shrank = page.getByRole("region", { name: "Gekrompen" }).getByTestId("growth-row");
    await expect.poll(() => grew.allInnerTexts()).toHaveLength(2);
    // 2 MiB and the folder itself, in the decimal units of Linux.
    expect((await grew.allInnerTexts()).join("|")).toMatch(/new\s*over 1 MB gegroeid.*onder 1 MB → 2,1 MB/s);
    await expect.poll(() => shrank.allInnerTexts()).toHaveLength(1);
    expect(await shrank.first().innerText()).toContain("old");
    await settled(page);
    await screenshot(page, "native-growth-tab");

    // Export through the file dialog, to a name of the test's choosing.
    const exported = join(work, "exports", "fixture.json");
    await page.getByRole("button", { name: "Exporteren als JSON" }).click();
    const save = page.getByRole("dialog", { name: "Scan opslaan als" });
    await save.getByLabel("Volledig pad van het nieuwe bestand").fill(exported);
    await save.getByRole("button", { name: "Opslaan" }).click();
    await page.locator('.fixed[role="status"]').getByText(/^Opgeslagen in /).waitFor();
    const saved = JSON.parse(readFileSync(exported, "utf8")) as unknown[];
    expect(saved[0]).toBe(1);

    // Open it again from the home screen: same figures, nothing that could touch the disk.
    const before = fileHashes(tree);
    await page.goto(address);
    await page.getByRole("button", { name: /^Opgeslagen scan openen/ }).click();
    const open = page.getByRole("dialog", { name: "Opgeslagen scan openen" });
    await open.getByLabel("Volledig pad van een bestand op deze computer").fill(exported);
    await open.getByRole("button", { name: "Openen", exact: true }).click();
    await region.waitFor();
    await page.getByRole("note").getByText(/^Geopend uit een bestand/).waitFor();
    await expect.poll(() => row(page, "media").count()).toBe(1);
    expect(await page.getByRole("button", { name: /opruimlijst/i }).count()).toBe(0);
    expect(await snapshots(page)).toEqual([]);
    const refused = await page.evaluate(() =>
      window.tallyrootHost!.invoke("undo_trash", {}).then(
        () => "answered",
        (e: unknown) => String(e),
      ),
    );
    expect(refused).toBe("alleen-lezen scan");
    expect(fileHashes(tree)).toEqual(before);
    expect(errors).toEqual([]);
    await context.close();
  });
});
