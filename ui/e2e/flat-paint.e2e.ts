// The page as the desktop window paints it without compositing (the host marks the root
// "no-backdrop"): the backdrop then comes from a canvas drawn once, and must look as the
// stylesheet's gradients do.
import { describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { servedPage } from "./helpers";

const env = servedPage();

/** A screenshot of the home screen's backdrop alone (base64 PNG); `flat` serves the page marked as the host marks it. */
async function backdrop(browser: Browser, url: string, flat: boolean, mode: string, bg: string) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, colorScheme: "light", locale: "nl-NL" });
  await context.addInitScript(
    ([mode, bg]) => {
      localStorage.setItem("app-theme-mode", mode);
      localStorage.setItem("app-theme-bg", bg);
    },
    [mode, bg],
  );
  if (flat) {
    await context.route(url, async (route) => {
      const response = await route.fetch();
      const html = (await response.text()).replace("<html", '<html class="no-backdrop"');
      await route.fulfill({ response, body: html });
    });
  }
  const page = await context.newPage();
  await page.goto(url);
  await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
  const drawn = await page.getByTestId("flat-background").count();
  await page.addStyleTag({ content: "#root { visibility: hidden !important; }" });
  const png = (await page.screenshot()).toString("base64");
  await context.close();
  return { drawn, png };
}

/** The largest difference of any channel of any pixel between two screenshots of one size. */
async function worstDifference(browser: Browser, a: string, b: string): Promise<number> {
  const page = await browser.newPage();
  const worst = await page.evaluate(async ([a, b]) => {
    const pixels = async (b64: string) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext("2d")!;
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, c.width, c.height).data;
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    if (p.length !== q.length) return 255;
    let most = 0;
    for (let i = 0; i < p.length; i++) most = Math.max(most, Math.abs(p[i] - q[i]));
    return most;
  }, [a, b]);
  await page.close();
  return worst;
}

describe.each([
  ["light", "mesh_aurora"],
  ["dark", "mesh_aurora"],
  ["dark", "warm_sunset"],
] as const)("painted without compositing, in the %s theme on %s", (mode, bg) => {
  it("draws the backdrop once on a canvas, matching the stylesheet's gradients", async () => {
    const css = await backdrop(env.browser, env.server.url, false, mode, bg);
    const flat = await backdrop(env.browser, env.server.url, true, mode, bg);
    expect(css.drawn).toBe(0);
    expect(flat.drawn).toBe(1);
    // Rounding and dithering of the two painters, nothing more.
    expect(await worstDifference(env.browser, css.png, flat.png)).toBeLessThanOrEqual(6);
  });
});
