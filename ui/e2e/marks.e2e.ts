// What the comparison marks and the last move's offer look like in Chromium on the demo backend:
// a small folder unmarked, a folder that grew past the snapshot's threshold, exact figures in the
// growth tab, a folder of sparse files, and the move to put back after its toast, in both themes
// and both languages.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { confirmMove, openPage, screenshot, servedPage, seriousViolations, settled } from "./helpers";
import { chartAtRest, watchChart } from "./chart";

const env = servedPage();

const TEXT = {
  nl: {
    scan: "Scannen",
    zoom: (n: string) => `Inzoomen op ${n}`,
    past: "over 1 MB gegroeid",
    growth: "Groei",
    grew: "Gegroeid",
    sparse: "De bestanden in deze map nemen geen ruimte in op de schijf.",
    apparent: "Bestandsgrootte tonen",
    add: "Toevoegen aan opruimlijst",
    open: (n: number) => `Opruimlijst openen (${n})`,
    drawer: "Opruimlijst",
    offer: "Laatste verplaatsing terugzetten",
    none: "Niet vergelijken",
    compare: "Vergelijken met",
  },
  en: {
    scan: "Scan",
    zoom: (n: string) => `Zoom into ${n}`,
    past: "grew past 1 MB",
    growth: "Growth",
    grew: "Grew",
    sparse: "The files in this folder take no space on disk.",
    apparent: "Show the apparent size",
    add: "Add to cleanup list",
    open: (n: number) => `Open cleanup list (${n})`,
    drawer: "Cleanup list",
    offer: "Put back the last move",
    none: "Don't compare",
    compare: "Compare with",
  },
} as const;

const row = (page: Page, name: string) =>
  page.locator("#results-list").getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) }).last();

describe.each([
  ["light", "nl"],
  ["dark", "en"],
  ["dark", "nl"],
  ["light", "en"],
] as const)("marks and the last move in the %s theme in %s", (mode, language) => {
  const x = TEXT[language];
  it("marks only what the earlier scan shows, offers the apparent size for sparse files and the last move after its toast", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width: 1200, height: 800 },
      storage: { "app-theme-mode": mode, "app-language": JSON.stringify(language) },
      locale: language === "nl" ? "nl-NL" : "en-GB",
    });
    await watchChart(page);
    await page.getByRole("button", { name: x.scan, exact: true }).click();
    await page.getByRole("region", { name: language === "nl" ? "Resultaat" : "Result" }).waitFor({ timeout: 10_000 });
    await chartAtRest(page);
    expect(await page.getByRole("combobox", { name: x.compare }).locator("option").last().innerText()).toBe(x.none);

    for (const name of ["Users", "Veltrin"]) {
      await row(page, name).getByRole("button", { name: x.zoom(name) }).click();
      await chartAtRest(page);
    }
    await expect.poll(() => row(page, "Videos").getByTestId("row-change").innerText()).toMatch(/^\+14[.,]6 GB$/);
    expect(await row(page, "Notities").innerText()).not.toMatch(/nieuw|new|gegroeid|grew/);
    await settled(page);
    await screenshot(page, `marks-${mode}-${language}-rows`);

    await page.getByRole("tab", { name: x.growth }).click();
    const grew = page.getByRole("region", { name: x.grew }).getByTestId("growth-row");
    await expect.poll(() => grew.first().innerText()).toContain(x.past);
    await settled(page);
    await screenshot(page, `marks-${mode}-${language}-growth`);
    await page.getByRole("tab").first().click();

    await row(page, "Virtuele schijven").getByRole("button", { name: x.zoom("Virtuele schijven") }).click();
    const note = page.getByTestId("sparse-note");
    await expect.poll(() => note.innerText()).toContain(x.sparse);
    // A folder that takes no room: the chart comes to rest empty, no neighbour stretched over it.
    await page.waitForFunction(() => {
      const probe = window.__tallyrootArcs?.();
      return !!probe && probe.idle && probe.arcs.length === 0;
    });
    await settled(page);
    await screenshot(page, `marks-${mode}-${language}-sparse`);
    expect(await seriousViolations(page)).toEqual([]);

    // Up again, then a move whose toast runs out.
    await page.keyboard.press("Backspace");
    await chartAtRest(page);
    await row(page, "Notities").getByRole("button", { name: x.add }).click();
    await page.getByRole("button", { name: x.open(1) }).click();
    const drawer = page.getByRole("complementary", { name: x.drawer });
    if (language === "nl") await confirmMove(page, drawer, 1);
    else {
      const confirm = drawer.getByRole("button", { name: /Move to Recycle Bin|Are you sure/ });
      await confirm.click();
      await confirm.click();
    }
    await page.locator('.fixed[role="status"]').filter({ hasText: /\S/ }).waitFor();
    // A toast pointed at keeps its clock still: the pointer leaves it to let it run out.
    await page.mouse.move(5, 5);
    await page.locator('.fixed[role="status"]').filter({ hasText: /\S/ }).waitFor({ state: "detached", timeout: 15_000 });
    await page.getByRole("button", { name: x.open(0) }).click();
    const offer = page.getByRole("complementary", { name: x.drawer }).getByRole("region", { name: x.offer });
    await expect.poll(() => offer.innerText()).toContain("Notities");
    await settled(page);
    await screenshot(page, `marks-${mode}-${language}-last-move`);
    expect(errors).toEqual([]);
    await context.close();
  });
});
