// Following changes against the real program: `tallyroot --serve FOLDER` scans a fixture with the
// setting on, the test writes into the fixture, and the rows of the folders it wrote in are marked.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { program } from "./program";
import { openPage, screenshot } from "./helpers";
import { nativeSuite } from "./nativeSuite";

const env = nativeSuite("follow", {
  prepare(work) {
    for (const path of ["docs/notes/todo.txt", "media/song.mp3", "big.bin"]) {
      mkdirSync(join(work, "fixture", path, ".."), { recursive: true });
      writeFileSync(join(work, "fixture", path), Buffer.alloc(300, path));
    }
  },
  args: (work) => [join(work, "fixture")],
});
let browser: Browser;
let tree: string;
beforeAll(() => {
  browser = env.browser;
  tree = join(env.work, "fixture");
});

const row = (page: Page, name: string) =>
  page.locator("#results-list").getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });

describe.skipIf(!program)("following changes in the browser mode", () => {
  it("marks the rows of the folders written to while the results are shown", async () => {
    const { page, context, errors } = await openPage(browser, env.address.href, {
      storage: { "app-follow-changes": "true" },
    });
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 15_000 });
    await row(page, "docs").waitFor();
    expect(await page.getByTestId("row-changed").count()).toBe(0);

    // The watch is placed once the scan is done; the page asks for it on showing the results.
    // A write that came before the watch would go untold, so the test writes until one is told.
    await expect
      .poll(
        async () => {
          writeFileSync(join(tree, "docs/notes/new.txt"), "new");
          return row(page, "docs").getByTestId("row-changed").count();
        },
        { timeout: 15_000 },
      )
      .toBe(1);
    expect(await row(page, "media").getByTestId("row-changed").count()).toBe(0);
    writeFileSync(join(tree, "media/song.mp3"), "shorter");
    await row(page, "media").getByTestId("row-changed").waitFor();
    await screenshot(page, "native-follow-marks");
    expect(errors).toEqual([]);
    await context.close();
  });
});
