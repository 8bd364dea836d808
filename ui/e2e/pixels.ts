// Reading a screenshot's pixels in the page itself: the browser decodes the PNG, so the suites
// need no image library of their own.
import type { Page } from "playwright-core";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The largest difference of any colour channel between any pixel in `rect` of `png` and the given rgb colour. */
export async function largestDeviation(page: Page, png: Buffer, rect: Rect, rgb: [number, number, number]): Promise<number> {
  return page.evaluate(
    async ({ b64, rect, rgb }) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = Math.max(1, Math.floor(rect.width));
      c.height = Math.max(1, Math.floor(rect.height));
      const g = c.getContext("2d")!;
      g.drawImage(img, -Math.floor(rect.x), -Math.floor(rect.y));
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let worst = 0;
      for (let i = 0; i < d.length; i += 4) {
        for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(d[i + k] - rgb[k]));
      }
      return worst;
    },
    { b64: png.toString("base64"), rect, rgb },
  );
}

/** An element's computed background as rgb and alpha (0 to 1). */
export async function background(page: Page, selector: string): Promise<{ rgb: [number, number, number]; alpha: number }> {
  return page.locator(selector).evaluate((el) => {
    // Canvas normalises any CSS colour to #rrggbb, or rgba() when it is not opaque.
    const c = document.createElement("canvas").getContext("2d")!;
    c.fillStyle = getComputedStyle(el).backgroundColor;
    const s = String(c.fillStyle);
    if (s.startsWith("#")) return { rgb: [1, 3, 5].map((i) => parseInt(s.slice(i, i + 2), 16)) as [number, number, number], alpha: 1 };
    const m = s.match(/[\d.]+/g)!.map(Number);
    return { rgb: [m[0], m[1], m[2]] as [number, number, number], alpha: m[3] ?? 1 };
  });
}
