// The results screen on the demo backend, in Chromium against the built page: zooming by arc,
// row, crumb, Backspace and the centre; linked hover; the cleanup basket with its move and undo.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { arcPoint, chartArcs, chartAtRest, chartBox, hasArc, hasFreeTrack, watchChart } from "./chart";
import { confirmMove, openPage, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

/** Scans the demo drive C:\ and waits for the chart's reveal to end. */
async function openResults(page: Page) {
  await watchChart(page);
  await page.getByRole("button", { name: "Scannen" }).click();
  await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 10_000 });
  await page.mouse.move(5, 790);
  await chartAtRest(page);
}

const region = (page: Page) => page.getByRole("region", { name: "Resultaat" });
const centre = (page: Page) => region(page).getByTestId("center-label").last();
const list = (page: Page) => page.getByRole("list", { name: /^(Inhoud|Grootste bestanden)$/ });
const row = (page: Page, name: string): Locator =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });
const crumbs = (page: Page) =>
  page.getByRole("navigation", { name: "Kruimelpad" }).getByRole("listitem").allInnerTexts();

async function idOf(page: Page, name: string): Promise<number> {
  return Number(await row(page, name).getAttribute("data-id"));
}

async function clickArc(page: Page, key: string) {
  const p = await arcPoint(page, key);
  await page.mouse.click(p.x, p.y);
}

async function clickCentre(page: Page) {
  const box = await chartBox(page);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

describe("results screen", () => {
  it("zooms by arc, row, crumb, Backspace and the centre, with linked hover", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);
    expect(await crumbs(page)).toEqual(["C:"]);
    await expect.poll(() => centre(page).innerText()).toContain("C:\\");
    // A drive scan shows its free space.
    expect(await hasFreeTrack(page)).toBe(true);

    const users = await idOf(page, "Users");
    await clickArc(page, `n${users}`);
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users"]);
    await chartAtRest(page);
    expect(await hasArc(page, `n${users}`)).toBe(false);
    await expect.poll(() => hasFreeTrack(page)).toBe(false);
    await expect.poll(() => list(page).getByTestId("item-row").first().innerText()).toContain("Veltrin");
    await page.getByText("Eén niveau omhoog: Backspace").waitFor();
    expect(await seriousViolations(page), "zoomed").toEqual([]);

    // Hovering an arc shows it in the centre and highlights its row.
    const veltrin = await idOf(page, "Veltrin");
    const p = await arcPoint(page, `n${veltrin}`);
    await page.mouse.move(p.x, p.y);
    await expect.poll(() => centre(page).innerText()).toContain("Veltrin");
    expect(await centre(page).innerText()).toMatch(/\d+%/);
    expect(await row(page, "Veltrin").getAttribute("data-hovered")).toBe("true");
    await page.mouse.move(5, 790);
    await expect.poll(() => row(page, "Veltrin").getAttribute("data-hovered")).toBeNull();
    await expect.poll(() => centre(page).innerText()).toContain("Users");

    // By row, then back by crumb, by Backspace and by the centre.
    await page.getByRole("button", { name: "Inzoomen op Veltrin" }).click();
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users", "Veltrin"]);
    await page.getByRole("navigation", { name: "Kruimelpad" }).getByRole("button", { name: "Users" }).click();
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users"]);
    await page.keyboard.press("Backspace");
    await expect.poll(() => crumbs(page)).toEqual(["C:"]);
    await chartAtRest(page);
    await clickArc(page, `n${users}`);
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users"]);
    await chartAtRest(page);
    await clickCentre(page);
    await expect.poll(() => crumbs(page)).toEqual(["C:"]);
    await chartAtRest(page);
    // The whole wheel is back, and the centre shows the root again.
    expect(await hasArc(page, `n${users}`)).toBe(true);
    await page.mouse.move(5, 790);
    await expect.poll(() => centre(page).innerText()).toContain("C:\\");
    await expect.poll(() => hasFreeTrack(page)).toBe(true);

    // A file's arc does nothing.
    const pagefile = await idOf(page, "pagefile.sys");
    await clickArc(page, `n${pagefile}`);
    await settled(page);
    expect(await crumbs(page)).toEqual(["C:"]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("moves items from both tabs to the Recycle Bin and brings them back", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);

    // C:\Windows is protected: a lock and a disabled basket button.
    const windows = row(page, "Windows");
    await windows.getByRole("img", { name: "Beschermd door Windows" }).waitFor();
    expect(await windows.getByRole("button", { name: "Beschermd door Windows" }).isDisabled()).toBe(true);

    const pagefile = await idOf(page, "pagefile.sys");
    await row(page, "pagefile.sys").hover();
    await row(page, "pagefile.sys").getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    const film = "Bruiloft Sirel en Dovan.mkv";
    await row(page, film).waitFor();
    expect(await seriousViolations(page), "largest").toEqual([]);
    const filmId = await idOf(page, film);
    await row(page, film).hover();
    await row(page, film).getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).waitFor();
    expect(await page.getByTestId("cleanup-badge").innerText()).toBe("2");

    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    await drawer.getByText("C:\\Users\\Veltrin\\Videos\\Bruiloft Sirel en Dovan.mkv").waitFor();
    await drawer.getByText("C:\\pagefile.sys").waitFor();
    await expect.poll(() => drawer.getByText(/vrijmaken$/).innerText()).toBe("34,4 GB vrijmaken");
    await page.mouse.move(5, 790);
    expect(await seriousViolations(page), "drawer").toEqual([]);

    // Escape closes only the drawer; the next one goes up.
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    await page.getByRole("tab", { name: "Inhoud" }).click();
    await page.getByRole("button", { name: "Inzoomen op Users" }).click();
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users"]);
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    await drawer.waitFor();
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    expect(await crumbs(page)).toEqual(["C:", "Users"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => crumbs(page)).toEqual(["C:"]);
    await chartAtRest(page);
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    await drawer.waitFor();

    const toast = await confirmMove(page, drawer, 2);
    await expect.poll(() => toast.innerText()).toContain("34,4 GB naar de prullenbak");
    await toast.getByRole("button", { name: "Ongedaan maken" }).waitFor();
    await drawer.waitFor({ state: "detached" });
    await expect.poll(() => centre(page).innerText()).toContain("Vrijgemaakt");
    await screenshot(page, "results-freed-light");
    // The chart closes the gap: the moved arcs go, and the rows with them.
    await chartAtRest(page);
    expect(await hasArc(page, `n${pagefile}`)).toBe(false);
    await expect.poll(() => row(page, film).count()).toBe(0);
    expect(await page.getByTestId("cleanup-badge").count()).toBe(0);
    await page.getByRole("tab", { name: "Inhoud" }).click();
    await expect.poll(() => row(page, "pagefile.sys").count()).toBe(0);
    // The banner leaves after about 4 seconds.
    await expect.poll(() => centre(page).innerText(), { timeout: 6000 }).not.toContain("Vrijgemaakt");

    await toast.getByRole("button", { name: "Ongedaan maken" }).click();
    await expect.poll(() => toast.innerText()).toContain("2 items teruggezet");
    await row(page, "pagefile.sys").waitFor();
    await chartAtRest(page);
    expect(await hasArc(page, `n${pagefile}`)).toBe(true);
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    await row(page, film).waitFor();
    expect(filmId).toBeGreaterThan(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each(["light", "dark"] as const)("is pictured in the %s theme", async (mode) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { storage: { "app-theme-mode": mode } });
    await openResults(page);
    await settled(page);
    await screenshot(page, `results-screen-${mode}`);
    const users = await idOf(page, "Users");
    const p = await arcPoint(page, `n${users}`);
    await page.mouse.move(p.x, p.y);
    await settled(page);
    await screenshot(page, `results-hover-${mode}`);
    await page.getByRole("button", { name: "Inzoomen op Users" }).click();
    await page.mouse.move(5, 790);
    await settled(page);
    await screenshot(page, `results-zoomed-${mode}`);
    await page.getByRole("button", { name: "Inzoomen op Veltrin" }).click();
    await row(page, "Downloads").waitFor();
    for (const name of ["Downloads", "AppData"]) {
      await row(page, name).hover();
      await row(page, name).getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    }
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    await page.getByRole("complementary", { name: "Opruimlijst" }).waitFor();
    await page.mouse.move(5, 790);
    await settled(page);
    await screenshot(page, `results-drawer-${mode}`);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("under reduced motion draws every change at its end state at once", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { reducedMotion: "reduce" });
    // The pointer leaves at once, long before the results come: no arc or row is pointed at, so
    // none is dimmed, and every arc stands at full opacity from the first frame it is drawn in.
    await watchChart(page);
    await page.getByRole("button", { name: "Scannen" }).click();
    await page.mouse.move(5, 790);
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 10_000 });
    // No reveal: the arcs are there, fully shown, as soon as the slice is.
    await expect.poll(async () => (await chartArcs(page)).arcs.length).toBeGreaterThan(0);
    const opacities = (await chartArcs(page)).arcs.map((a) => a.opacity);
    expect(new Set(opacities)).toEqual(new Set([1]));
    // Zoom by a click that neither moves the pointer nor focuses the row, so nothing is hovered.
    const users = await idOf(page, "Users");
    await page.getByRole("button", { name: "Inzoomen op Users" }).dispatchEvent("click");
    await expect.poll(() => crumbs(page)).toEqual(["C:", "Users"]);
    await expect.poll(() => hasArc(page, `n${users}`)).toBe(false);
    expect(await list(page).locator("[data-hovered]").count()).toBe(0);
    const after = (await chartArcs(page)).arcs.map((a) => a.opacity);
    expect(new Set(after)).toEqual(new Set([1]));
    expect(errors).toEqual([]);
    await context.close();
  });

  it("keeps the list scrolling inside the panel, and stacks below 768 px", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url);
    await openResults(page);
    await page.getByRole("tab", { name: "Grootste bestanden" }).click();
    await expect.poll(() => list(page).getByTestId("item-row").count()).toBe(50);
    const scroll = await list(page).evaluate((ul) => ({ client: ul.clientHeight, height: ul.scrollHeight }));
    expect(scroll.height).toBeGreaterThan(scroll.client);
    expect(await page.evaluate(() => document.documentElement.scrollHeight)).toBe(800);
    await settled(page);
    await screenshot(page, "results-largest-light");
    await page.setViewportSize({ width: 700, height: 800 });
    await settled(page);
    await screenshot(page, "results-narrow-light");
    expect(errors).toEqual([]);
    await context.close();
  });
});
