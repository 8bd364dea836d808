import { describe, expect, it } from "vitest";
import type { PlacedLabel } from "./arcLabels";
import { FakeContext } from "./fakeCanvas";
import { LabelCanvas } from "./labelCanvas";

function painter() {
  const ctx = new FakeContext();
  const canvas = { width: 0, height: 0, getContext: () => ctx } as unknown as HTMLCanvasElement;
  const lc = new LabelCanvas(canvas);
  lc.resize(400, 300, 2);
  lc.setFont("600 12px sans-serif");
  return { ctx, lc, canvas };
}

const label = (key: string, x: number): PlacedLabel => ({
  key, text: "name " + key, opacity: 1, ax: 0, ay: 0, ex: 10, ey: 10, lx: 20, x, y: 2, w: 40, h: 16, side: "right",
});
const style = { colour: "#0f172b", font: "600 12px sans-serif" };

describe("LabelCanvas", () => {
  it.each([
    ["Documents", 100, "Documents"],
    ["Documents", 50, "Docume…"],
    ["Documents", 20, ""],
  ])("fits %s into %i px as %j", (text, max, want) => {
    const { lc } = painter();
    expect(lc.width(text) <= max ? text : lc.fit(text, max)).toBe(want);
  });

  it("paints each label once, skips a frame that shows the same, and clears when none are left", () => {
    const { ctx, lc, canvas } = painter();
    expect(canvas.width).toBe(800);
    lc.paint([label("n1", 100), label("n2", -140)], style);
    expect(ctx.texts.map((t) => t.text)).toEqual(["name n1", "name n2"]);
    expect(ctx.clears).toBe(1);
    lc.paint([label("n1", 100), label("n2", -140)], style);
    expect(ctx.clears).toBe(1);
    lc.paint([label("n1", 101)], style);
    expect(ctx.clears).toBe(2);
    expect(ctx.texts.map((t) => t.text)).toEqual(["name n1"]);
    lc.paint([], style);
    expect(ctx.clears).toBe(3);
    expect(ctx.texts).toEqual([]);
    lc.paint([], style);
    expect(ctx.clears).toBe(3);
  });
});
