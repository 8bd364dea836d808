// Names that hold control and bidirectional characters, scanned by the real program: the row, the
// crumbs, the hover card, the chart's labels and the drawer show what the names hold, and the move
// to the trash and its undo work on the very files.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { arcPoint, chartArcs, chartAtRest } from "./chart";
import { confirmMove, launchBrowser, openPage, screenshot, seriousViolations, settled } from "./helpers";
import { fileHashes, program, startServe, type Served } from "./program";

const RLO = "abc\u202Etxt.exe";
const NEWLINE = "new\nline";
const TAB = "tab\there.txt";
/** The characters themselves; none may reach the screen. */
const RAW = /[\u0000-\u001f\u202a-\u202e]/u;

let work: string;
let tree: string;
let data: string;
let served: Served;
let browser: Browser;

beforeAll(async () => {
  if (!program) return;
  work = mkdtempSync(join(tmpdir(), "tallyroot-names-"));
  tree = join(work, "fixture");
  data = join(work, "data");
  mkdirSync(join(tree, NEWLINE), { recursive: true });
  mkdirSync(data);
  // The file takes more room on disk than the folder beside it with its own blocks, so its arc is the widest.
  writeFileSync(join(tree, RLO), Buffer.alloc(20_000, 1));
  writeFileSync(join(tree, NEWLINE, TAB), Buffer.alloc(300, 2));
  served = await startServe(data, [tree]);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await served?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const row = (page: Page, shown: string): Locator =>
  page.getByTestId("item-row").filter({ has: page.getByTestId("row-name").getByText(shown, { exact: true }) });
const crumbs = (page: Page) => page.getByRole("navigation", { name: "Kruimelpad" }).getByRole("listitem");
const marks = (el: Locator) => el.locator("[data-mark]").allInnerTexts();

/** Left edges of a name's pieces on screen, in DOM order: its text runs and its marks. */
function pieceLefts(el: Locator): Promise<number[]> {
  return el.evaluate((name) =>
    [...name.childNodes].map((node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return range.getBoundingClientRect().left;
    }),
  );
}

describe.skipIf(!program)("names with control and bidirectional characters", () => {
  it("show their marks in a row, the crumbs, the hover card, the labels and the drawer, and move as themselves", async () => {
    const before = fileHashes(tree);
    const { page, context, errors } = await openPage(browser, served.address.href, {
      storage: { "app-size-measure": "apparent" },
      init: () => {
        window.__tallyrootTest = true;
      },
    });
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 15_000 });
    await page.mouse.move(5, 790);
    await chartAtRest(page);

    // The row: the override is a mark between the name's two halves, which keep their order.
    const name = row(page, "abc⟨U+202E⟩txt.exe").getByTestId("row-name");
    await name.waitFor();
    expect(await marks(name)).toEqual(["⟨U+202E⟩"]);
    const lefts = await pieceLefts(name);
    expect(lefts).toHaveLength(3);
    expect(lefts[0]).toBeLessThan(lefts[1]);
    expect(lefts[1]).toBeLessThan(lefts[2]);
    expect(await name.evaluate((el) => getComputedStyle(el).unicodeBidi)).toBe("isolate");
    expect(await marks(row(page, "new\\nline").getByTestId("row-name"))).toEqual(["\\n"]);
    // The chart's labels are drawn with the same marks (the longer one shortened to its room).
    const labels = async () => (await chartArcs(page)).labels.map((l) => l.text);
    await expect.poll(async () => (await labels()).some((t) => t.startsWith("abc⟨U+202E⟩"))).toBe(true);
    expect(await labels()).toContain("new\\nline");
    expect((await labels()).join("")).not.toMatch(RAW);

    // The hover card over the file's arc.
    const inner = (await chartArcs(page)).arcs.filter((a) => a.fill !== "rest").sort((a, b) => a.ring - b.ring || b.a1 - b.a0 - (a.a1 - a.a0));
    const widest = inner[0];
    const p = await arcPoint(page, widest.key);
    await page.mouse.move(p.x, p.y);
    const card = page.getByTestId("chart-card");
    await expect.poll(() => card.evaluate((el) => getComputedStyle(el).visibility)).toBe("visible");
    expect(await card.innerText()).toContain("abc⟨U+202E⟩txt.exe");
    expect(await marks(card)).toEqual(["⟨U+202E⟩"]);
    await settled(page);
    await screenshot(page, "names-hover");
    await page.mouse.move(5, 790);

    // Into the folder whose name holds a newline: the crumb shows it on one line.
    await page.getByRole("button", { name: "Inzoomen op new\\nline" }).click();
    await expect.poll(async () => (await crumbs(page).allInnerTexts()).at(-1)).toBe("new\\nline");
    expect(await crumbs(page).count()).toBe(2);
    expect(await marks(crumbs(page).last())).toEqual(["\\n"]);
    await expect.poll(() => marks(row(page, "tab\\there.txt").getByTestId("row-name"))).toEqual(["\\t"]);
    // The centre cross-fades from the hovered arc to the new focus: wait for the focus's label.
    await expect.poll(() => marks(page.getByTestId("center-label").last())).toEqual(["\\n"]);
    await settled(page);
    await screenshot(page, "names-folder");
    // The marks keep the page readable: their type and tint keep the contrast of the names.
    expect(await seriousViolations(page)).toEqual([]);

    // Both files into the basket; the drawer shows names and paths with their marks.
    await row(page, "tab\\there.txt").hover();
    await row(page, "tab\\there.txt").getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.keyboard.press("Backspace");
    await expect.poll(() => crumbs(page).count()).toBe(1);
    await row(page, "abc⟨U+202E⟩txt.exe").hover();
    await row(page, "abc⟨U+202E⟩txt.exe").getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    const entries = drawer.getByRole("listitem");
    await expect.poll(() => entries.allInnerTexts()).toHaveLength(2);
    expect(await marks(entries.nth(0))).toEqual(["\\t", "\\n", "\\t"]);
    expect(await entries.nth(0).innerText()).toContain(`${tree}/new\\nline/tab\\there.txt`);
    expect(await marks(entries.nth(1))).toEqual(["⟨U+202E⟩", "⟨U+202E⟩"]);
    expect(await drawer.textContent()).not.toMatch(RAW);
    await settled(page);
    await screenshot(page, "names-drawer");
    expect(await seriousViolations(page)).toEqual([]);

    // The move takes the very files, and the undo brings them back byte for byte.
    const toast = await confirmMove(page, drawer, 2);
    await expect.poll(() => toast.innerText()).toContain("naar de prullenbak");
    expect(readdirSync(join(data, "Trash", "files")).sort()).toEqual([RLO, TAB].sort());
    expect(existsSync(join(tree, RLO))).toBe(false);
    expect(existsSync(join(tree, NEWLINE, TAB))).toBe(false);
    await toast.getByRole("button", { name: "Ongedaan maken" }).click();
    await expect.poll(() => toast.innerText()).toContain("2 items teruggezet");
    expect(fileHashes(tree)).toEqual(before);
    await row(page, "abc⟨U+202E⟩txt.exe").waitFor();

    // Nowhere on the page, toasts and portals included.
    expect(await page.evaluate(() => [...document.body.children].filter((el) => el.tagName !== "SCRIPT").map((el) => el.textContent).join(""))).not.toMatch(RAW);
    expect(errors).toEqual([]);
    await context.close();
  });
});
