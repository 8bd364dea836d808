// Screenshots of every screen in both themes, and the start-up figures (size of the JS loaded at start,
// time to the home screen's first paint). The figures are printed, not asserted.
import { gzipSync } from "node:zlib";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { DIST, LIVE_SCAN, openPage, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

/** The scan screen with its entrance over and the scan under way (its figures keep changing). */
async function scanUnderWay(page: Page) {
  await page.locator('main[aria-busy="true"]').waitFor();
  await expect.poll(() => page.getByTestId("scan-current").textContent()).not.toBe("");
  await settled(page, { ignore: LIVE_SCAN });
}

describe.each([
  ["light", "pastel_clean"],
  ["dark", "pastel_clean"],
  ["light", "mesh_aurora"],
  ["dark", "midnight_velvet"],
] as const)("screens in the %s theme on %s", (mode, bg) => {
  it("are pictured (home, menu, updates, scan, results) and pass the accessibility check", async () => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      storage: { "app-theme-mode": mode, "app-theme-bg": bg },
    });
    const tag = `${mode}-${bg}`;
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await settled(page);
    await screenshot(page, `home-${tag}`);
    expect(await seriousViolations(page), "home").toEqual([]);
    await page.getByRole("button", { name: "Menu openen" }).click();
    await page.getByRole("dialog", { name: "Menu" }).waitFor();
    await settled(page);
    await screenshot(page, `menu-${tag}`);
    expect(await seriousViolations(page), "menu").toEqual([]);
    await page.getByRole("button", { name: "Eerdere updates" }).click();
    await page.getByRole("dialog", { name: "Updates" }).waitFor();
    await settled(page);
    await screenshot(page, `updates-${tag}`);
    expect(await seriousViolations(page), "updates").toEqual([]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Scannen" }).click();
    await scanUnderWay(page);
    await screenshot(page, `scan-${tag}`);
    expect(await seriousViolations(page), "scan").toEqual([]);
    await page.getByRole("region", { name: "Resultaat" }).waitFor({ timeout: 10_000 });
    await settled(page);
    await screenshot(page, `results-${tag}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("narrow window", () => {
  it("is pictured at 760 × 560 and 600 × 800", async () => {
    for (const viewport of [
      { width: 760, height: 560 },
      { width: 600, height: 800 },
    ]) {
      const { page, context } = await openPage(env.browser, env.server.url, { viewport });
      await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
      await settled(page);
      await screenshot(page, `home-${viewport.width}x${viewport.height}`);
      await page.getByRole("button", { name: "Scannen" }).click();
      await scanUnderWay(page);
      await screenshot(page, `scan-${viewport.width}x${viewport.height}`);
      await context.close();
    }
  });
});

describe("start-up figures", () => {
  it("measures the gzipped JS loaded at start and the time to the home screen's first paint", async () => {
    const { page, context } = await openPage(env.browser, env.server.url);
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await settled(page);
    const scripts = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((e) => new URL(e.name).pathname)
        .filter((p) => p.endsWith(".js")),
    );
    const gzipped = scripts.reduce((sum, p) => sum + gzipSync(readFileSync(join(DIST, p)), { level: 9 }).length, 0);
    await context.close();

    // First paint of the home screen: the first frame in which its heading is in the document.
    const samples: number[] = [];
    const contentful: number[] = [];
    for (let i = 0; i < 7; i++) {
      const run = await openPage(env.browser, "about:blank");
      await run.page.addInitScript(() => {
        const w = window as unknown as { __homePaint?: number };
        const watch = () => {
          if (document.querySelector("h1")) {
            w.__homePaint = performance.now();
            return;
          }
          requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
      });
      await run.page.goto(env.server.url);
      await run.page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
      await run.page.waitForFunction(() => (window as unknown as { __homePaint?: number }).__homePaint !== undefined);
      samples.push(await run.page.evaluate(() => (window as unknown as { __homePaint: number }).__homePaint));
      contentful.push(
        await run.page.evaluate(
          () => performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? Number.NaN,
        ),
      );
      await run.context.close();
    }
    samples.sort((a, b) => a - b);
    const median = samples[Math.floor(samples.length / 2)];
    contentful.sort((a, b) => a - b);
    const fcp = contentful[Math.floor(contentful.length / 2)];
    console.log(
      `start-up: ${scripts.length} scripts loaded at start (${scripts.join(", ")}), ${(gzipped / 1024).toFixed(1)} KB gzipped; ` +
        `home screen first paint ${median.toFixed(0)} ms after navigation (median of ${samples.length}, min ${samples[0].toFixed(0)}, max ${samples[samples.length - 1].toFixed(0)}); ` +
        `first contentful paint ${fcp.toFixed(0)} ms (median)`,
    );
    expect(scripts.length).toBeGreaterThan(0);
  });
});
