// tallyroot.exe --serve under Wine, driven in Chromium: a fixture tree on Wine's Z: drive (the Linux
// root), scanned, zoomed, one item moved to the Recycle Bin from the basket and brought back byte for
// byte. Wine keeps its Recycle Bin as the desktop's trash under XDG_DATA_HOME, a temporary folder here.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { arcPoint, chartAtRest } from "./chart";
import { fileHashes } from "./program";
import { confirmMove, openPage } from "./helpers";
import { nativeSuite } from "./nativeSuite";

const here = fileURLToPath(new URL(".", import.meta.url));
/** The Windows program (TALLYROOT_WINDOWS_BIN, set by the Windows CTest) and the Wine starter. */
const exe = process.env.TALLYROOT_WINDOWS_BIN;
const wineRun = resolve(here, "../../scripts/wine-run.sh");

const FIXTURE: Record<string, number> = {
  "media/film.mkv": 700,
  "media/song.mp3": 200,
  "docs/report.pdf": 300,
  "docs/notes/todo.txt": 100,
  "big.bin": 600,
};
const TOTAL = Object.values(FIXTURE).reduce((a, b) => a + b, 0);

/** A Linux path as Wine's Z: drive names it. */
const onZ = (path: string) => "Z:" + path.replace(/\//g, "\\");

const env = nativeSuite("wine-e2e", {
  command: exe ? [wineRun, exe] : [],
  // Wine hands SIGINT to the program as Ctrl+C, which stops the server in order.
  stopSignal: "SIGINT",
  prepare(work) {
    for (const [path, size] of Object.entries(FIXTURE)) {
      mkdirSync(join(work, "fixture", path, ".."), { recursive: true });
      writeFileSync(join(work, "fixture", path), Buffer.alloc(size, path));
    }
  },
  args: (work) => [onZ(join(work, "fixture"))],
  timeout: 180_000,
});
let tree: string;
let data: string;
let browser: Browser;
let address: URL;
beforeAll(() => {
  ({ data, browser, address } = env);
  tree = join(env.work, "fixture");
});

const list = (page: Page) => page.getByRole("list", { name: /^(Inhoud|Grootste bestanden)$/ });
const row = (page: Page, name: string) =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });
const crumbs = (page: Page) =>
  page.getByRole("navigation", { name: "Kruimelpad" }).getByRole("listitem").allInnerTexts();
const rootView = (page: Page) =>
  page.evaluate(() => window.tallyrootHost!.invoke("get_view", { id: 0, depth: 1, minRatio: 0 })) as Promise<{
    size: number;
    files: number;
  }>;

describe.skipIf(!exe)("tallyroot.exe --serve under Wine", () => {
  it("scans a folder on a Windows drive, zooms, moves an item to the Recycle Bin and undoes it", async () => {
    const before = fileHashes(tree);
    // The chart's read-out is asked for before the chart first appears.
    const { page, context, errors } = await openPage(browser, address.href, {
      storage: { "app-size-measure": "apparent" },
      init: () => {
        window.__tallyrootTest = true;
      },
    });
    expect(await page.evaluate(() => window.tallyrootHost?.platform)).toBe("windows");

    // Started on the folder: the scan runs at once, shown under its Windows path.
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 60_000 });
    expect(await rootView(page)).toMatchObject({ size: TOTAL, files: Object.keys(FIXTURE).length });
    expect(await crumbs(page)).toEqual([onZ(tree)]);
    await expect.poll(() => row(page, "media").innerText()).toContain("900 B");

    // Into a folder by its arc on the chart, and out again.
    await chartAtRest(page);
    const docs = Number(await row(page, "docs").getAttribute("data-id"));
    const arc = await arcPoint(page, `n${docs}`);
    await page.mouse.click(arc.x, arc.y);
    await expect.poll(async () => (await crumbs(page)).at(-1)).toBe("docs");
    await row(page, "report.pdf").waitFor();
    await page.keyboard.press("Backspace");
    await expect.poll(async () => (await crumbs(page)).length).toBe(1);

    // One file into the basket and to the Recycle Bin: off the disk, into Wine's trash.
    await row(page, "big.bin").hover();
    await row(page, "big.bin").getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("button", { name: "Opruimlijst openen (1)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    const toast = await confirmMove(page, drawer, 1);
    await expect.poll(() => toast.innerText(), { timeout: 30_000 }).toContain("naar de prullenbak");
    expect(await toast.innerText()).not.toContain("niet gelukt");
    expect(existsSync(join(tree, "big.bin"))).toBe(false);
    expect(readdirSync(join(data, "Trash", "files"))).toContain("big.bin");
    await expect.poll(() => row(page, "big.bin").count()).toBe(0);

    // Undo: the file back with the same bytes.
    await toast.getByRole("button", { name: "Ongedaan maken" }).click();
    await expect.poll(() => toast.innerText(), { timeout: 30_000 }).toContain("teruggezet");
    expect(fileHashes(tree)).toEqual(before);
    await row(page, "big.bin").waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});
