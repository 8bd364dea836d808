import { describe, expect, it } from "vitest";
import { ArcFrame } from "./engine";
import { arcAt, onArc } from "./hitTest";

const arc = (key: string, a0: number, a1: number, opts: Partial<{ r0: number; r1: number; tx: number; ty: number }> = {}) =>
  new ArcFrame(key, a0, a1, opts.r0 ?? 100, opts.r1 ?? 140, opts.tx ?? 0, opts.ty ?? 0, "documents", 2, 1);

describe("hit testing", () => {
  const a = arc("a", 0, 1);
  const pt = (angle: number, r: number): [number, number] => [r * Math.sin(angle), -r * Math.cos(angle)];

  it.each([
    ["the middle", 0.5, 120, true],
    ["half a px past the outer edge", 0.5, 140.4, true],
    ["a px past the outer edge", 0.5, 141, false],
    ["inside the inner edge", 0.5, 99, false],
    ["just before the start", -0.01, 120, false],
    ["past the end", 1.01, 120, false],
  ])("tells a point at %s", (_, angle, r, hit) => {
    expect(onArc(a, ...pt(angle, r))).toBe(hit);
  });

  it("picks the topmost arc, and keeps the held one in its resting or lifted shape", () => {
    const lifted = arc("b", 0, 1, { tx: Math.sin(0.5) * 6, ty: -Math.cos(0.5) * 6 });
    const outer = arc("c", 0, 1, { r0: 142, r1: 180 });
    // 2 px inside the resting inner edge, 4 px short of the lifted one.
    expect(arcAt([lifted, outer], ...pt(0.5, 102))).toBeNull();
    expect(arcAt([lifted, outer], ...pt(0.5, 102), "b")?.key).toBe("b");
    // Where the lifted arc overlaps the ring beyond, the later arc is on top.
    expect(arcAt([lifted, outer], ...pt(0.5, 144))?.key).toBe("c");
    expect(arcAt([lifted, outer], ...pt(0.5, 144), "b")?.key).toBe("b");
  });
});
