import { describe, expect, it } from "vitest";
import { farthestCornerEllipse, parseHex } from "./flatBackground";

describe("the drawn backdrop's geometry", () => {
  it("sizes an ellipse as the stylesheet's farthest-corner gradients are sized", () => {
    // A 1200 × 800 viewport. The first pair was read from Chromium's painting of such a gradient;
    // an off-centre ellipse takes the farthest side's proportions, not the closest side's.
    const cases: [number, number, number, number][] = [
      [600, 680, 848.5, 961.7], // at 50% 85%
      [120, 120, 1527.4, 961.7], // at 10% 15%
      [600, 400, 848.5, 565.7], // centred: farthest side in each direction, times √2
    ];
    for (const [cx, cy, rx, ry] of cases) {
      const [x, y] = farthestCornerEllipse(cx, cy, 1200, 800);
      expect(x).toBeCloseTo(rx, 0);
      expect(y).toBeCloseTo(ry, 0);
    }
  });

  it("reads the palette's colours and refuses anything else", () => {
    expect(parseHex("#93c5fd73")).toEqual([0x93, 0xc5, 0xfd, 0x73 / 255]);
    expect(parseHex(" #eef2f6 ")).toEqual([0xee, 0xf2, 0xf6, 1]);
    for (const bad of ["", "red", "#abc", "rgb(1,2,3)", "#12345g"]) expect(parseHex(bad)).toBeNull();
  });
});
