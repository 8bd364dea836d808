import { describe, expect, it } from "vitest";
import { categoryColor } from "../utils/categories";
import { ArcCanvas, addShape, brighten } from "./arcCanvas";
import type { Layer } from "./arcLayers";
import { ArcFrame, FreeArc } from "./engine";
import { FakeContext, type Painted } from "./fakeCanvas";

const Q = Math.PI / 2;

function painter(size = 480) {
  const ctx = new FakeContext();
  const canvas = { width: 0, height: 0, getContext: () => ctx } as unknown as HTMLCanvasElement;
  // Layers are fake canvases too, so that what goes into them can be read back.
  const layers: { canvas: { width: number; height: number }; ctx: FakeContext }[] = [];
  const makeLayer = (width: number, height: number) => {
    const layer = { canvas: { width, height }, ctx: new FakeContext() };
    layers.push(layer);
    return layer as unknown as Layer;
  };
  const p = new ArcCanvas(canvas, makeLayer);
  p.resize(size, 2);
  return { p, ctx, canvas, layers };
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

describe("layers of unchanged arcs", () => {
  /** A ring of 60 touching arcs, one of them (the 20th) lifted, and a second ring beyond it. */
  const rings = (opacity = (_: number) => 1) => [
    ...Array.from({ length: 60 }, (_, i) =>
      arc("a" + i, i * 0.1, (i + 1) * 0.1, i === 20 ? { tx: 2, ty: 1 } : { opacity: opacity(i) })),
    ...Array.from({ length: 60 }, (_, i) => arc("b" + i, i * 0.1, (i + 1) * 0.1, { r0: 142, r1: 180, ring: 3 })),
  ];
  const ops = (ctx: FakeContext) => ctx.painted.map((x) => x.op);
  const ring2 = categoryColor("documents", 2, false);

  it("copies what held still from one layer per piece, keeping the lifted arc between the pieces", () => {
    const { p, ctx, layers } = painter();
    p.paint(rings(), null, style);
    expect(ops(ctx)).not.toContain("image");
    p.paint(rings(), null, style);
    p.paint(rings(), null, style);
    // The piece before the lifted arc (20 arcs) is too small to keep; the one after it is kept.
    expect(layers).toHaveLength(1);
    const lifted = ops(ctx).indexOf("stroke");
    expect(ops(ctx).slice(lifted + 1)).toEqual(["image"]);
    expect(ops(ctx).slice(0, lifted - 1).filter((o) => o === "fill")).toHaveLength(21);
    expect(ctx.painted[lifted + 1].source).toBe(layers[0].canvas);
    // The layer holds the bands of both rings, then the fills of the 99 arcs after the lifted one.
    expect(layers[0].ctx.painted.map((x) => x.style)).toEqual([
      "#f1f5f9", "#f1f5f9", ...Array(39).fill(ring2), ...Array(60).fill(categoryColor("documents", 3, false)),
    ]);
  });

  /** The fills that show, with those inside each copied layer in its place. */
  const shown = (ctx: FakeContext, layers: { canvas: unknown; ctx: FakeContext }[]): Painted[] =>
    ctx.painted.flatMap((x) => (x.op === "image" ? layers.find((l) => l.canvas === x.source)!.ctx.painted : [x]));

  it("never copies an arc that changed, and paints everything afresh on a new theme or size", () => {
    const { p, ctx, layers } = painter();
    for (let k = 0; k < 3; k++) p.paint(rings(), null, style);
    // One arc of ring 2 after the lifted one dims, by less than keeps it apart from the others
    // in the outline bands: it shows once, at its new opacity, in the frame it changes and after,
    // when the layer holds it again.
    for (let k = 0; k < 3; k++) {
      p.paint(rings((i) => (i === 40 ? 0.999 : 1)), null, style);
      const fills = shown(ctx, layers).filter((x) => x.op === "fill" && x.style === ring2);
      expect(fills).toHaveLength(60);
      expect(fills.filter((x) => x.alpha === 0.999)).toHaveLength(1);
    }
    expect(ops(ctx)).toContain("image");

    for (const [next, size] of [[{ ...style, dark: true }, 480], [style, 400]] as const) {
      for (let k = 0; k < 3; k++) p.paint(rings(), null, style);
      expect(ops(ctx)).toContain("image");
      p.resize(size, 2);
      p.paint(rings(), null, next);
      expect(ops(ctx)).not.toContain("image");
      expect(ctx.painted.filter((x) => x.op === "fill" && x.style !== "#f1f5f9")).toHaveLength(120);
      expect(ctx.painted.some((x) => x.style === categoryColor("documents", 2, next.dark))).toBe(true);
    }
  });
});
