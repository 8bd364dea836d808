import { describe, expect, it } from "vitest";
import { categoryColor } from "../utils/categories";
import { ArcCanvas, addShape, brighten } from "./arcCanvas";
import { ArcFrame, FreeArc } from "./engine";
import { FakeContext } from "./fakeCanvas";

const Q = Math.PI / 2;

function painter(size = 480) {
  const ctx = new FakeContext();
  const canvas = { width: 0, height: 0, getContext: () => ctx } as unknown as HTMLCanvasElement;
  const p = new ArcCanvas(canvas);
  p.resize(size, 2);
  return { p, ctx, canvas };
}

const arc = (key: string, a0: number, a1: number, opts: Partial<{ r0: number; r1: number; tx: number; ty: number; opacity: number; ring: number }> = {}) =>
  new ArcFrame(key, a0, a1, opts.r0 ?? 100, opts.r1 ?? 140, opts.tx ?? 0, opts.ty ?? 0, "documents", opts.ring ?? 2, opts.opacity ?? 1);

const style = { dark: false, line: "#f1f5f9", glow: new Map<string, number>() };

describe("segment shapes", () => {
  it("shrinks a segment by half the outline on every side, its ends moving parallel", () => {
    const ctx = new FakeContext();
    ctx.beginPath();
    expect(addShape(ctx, 0 - Q, 1 - Q, 100, 140, -0.5)).toBe(true);
    const [points] = (ctx as unknown as { path: [number, number][][] }).path;
    const radii = points.map(([x, y]) => Math.hypot(x, y));
    expect(Math.max(...radii)).toBeCloseTo(139.5, 9);
    expect(Math.min(...radii)).toBeCloseTo(100.5, 9);
    // Every point lies 0.5 px inside the radial line at 12 o'clock or at 1 radian from it.
    const fromStart = (x: number) => x; // the start edge runs straight up
    const fromEnd = (x: number, y: number) => -(x * Math.cos(1) + y * Math.sin(1));
    const first = points[0];
    const last = points[points.length - 1];
    expect(Math.min(fromStart(first[0]), fromStart(last[0]))).toBeCloseTo(0.5, 9);
    const ends = points.map(([x, y]) => fromEnd(x, y));
    expect(Math.min(...ends)).toBeCloseTo(0.5, 9);
  });

  it("leaves out a segment with nothing inside its outline", () => {
    const ctx = new FakeContext();
    expect(addShape(ctx, 0, 0.005, 100, 140, -0.5)).toBe(false);
    expect(addShape(ctx, 0, 1, 100, 100.8, -0.5)).toBe(false);
    expect(addShape(ctx, 0, 0.005, 100, 140, 0.5)).toBe(true);
  });

  it("brightens each channel as the brightness filter does, up to white", () => {
    expect(brighten("#808080", 1.08)).toBe("rgb(138,138,138)");
    expect(brighten("#fbf5ed", 1.08)).toBe("rgb(255,255,255)");
  });
});

describe("painting", () => {
  it("gives touching arcs one outline band, then fills each inside it", () => {
    const { p, ctx, canvas } = painter();
    expect(canvas.width).toBe(960);
    p.paint([arc("a", 0, 1), arc("b", 1, 2), arc("c", 3, 4)], null, style);
    const band = ctx.painted[0];
    expect(band).toMatchObject({ op: "fill", style: "#f1f5f9", alpha: 1 });
    // a and b touch and share a subpath; c stands apart.
    expect(band.paths).toHaveLength(2);
    expect(ctx.painted.slice(1).map((x) => x.style)).toEqual(Array(3).fill(categoryColor("documents", 2, false)));
    expect(ctx.painted.some((x) => x.op === "stroke")).toBe(false);
  });

  it("paints a lifted arc between the arcs before and after it, with its own outline", () => {
    const { p, ctx } = painter();
    const lifted = arc("b", 1, 2, { tx: 3, ty: 1 });
    p.paint([arc("a", 0, 1), lifted, arc("c", 2, 3, { r0: 142, r1: 180, ring: 3 })], null, style);
    const order = ctx.painted.map((x) => `${x.op}:${x.style}`);
    const ring2 = categoryColor("documents", 2, false);
    const ring3 = categoryColor("documents", 3, false);
    expect(order).toEqual([`fill:#f1f5f9`, `fill:${ring2}`, `fill:${ring2}`, "stroke:#f1f5f9", `fill:#f1f5f9`, `fill:${ring3}`]);
    // The lifted arc's points are shifted by its lift.
    const shifted = ctx.painted[3].paths[0].map(([x, y]) => Math.hypot(x - 3, y - 1));
    expect(Math.max(...shifted)).toBeCloseTo(140, 6);
  });

  it("paints a dimmed arc, outline and fill, at its opacity, and a free track without outline", () => {
    const { p, ctx } = painter();
    p.paint([arc("a", 0, 1, { opacity: 0.55 })], new FreeArc(4, 6, 54, 94, 0.5), style);
    expect(ctx.painted.map((x) => [x.style, x.alpha])).toEqual([
      ["#64748b26", 0.5],
      ["#f1f5f9", 0.55],
      [categoryColor("documents", 2, false), 0.55],
    ]);
  });
});
