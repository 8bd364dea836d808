import { describe, expect, it } from "vitest";
import { MAX_LABELS, placeLabels, type PlacedLabel, type TextFit } from "./arcLabels";
import { ArcFrame } from "./engine";
import { TAU, geometry, ringRadii } from "./geometry";

const g = geometry(400);
/** Every character 7 px wide; shortening keeps the head and adds an ellipsis. */
const text: TextFit = {
  width: (s) => Array.from(s).length * 7,
  fit: (s, max) => {
    const n = Math.floor(max / 7) - 1;
    return n < 2 ? "" : s.slice(0, n) + "…";
  },
};

function arc(key: string, a0: number, a1: number, ring = 1, opacity = 1, fill: ArcFrame["fill"] = "media"): ArcFrame {
  const [r0, r1] = ringRadii(ring, g);
  return new ArcFrame(key, a0, a1, r0, r1, 0, 0, fill, ring, opacity);
}

/** `count` equal arcs around ring 1. */
const around = (count: number, ring = 1) =>
  Array.from({ length: count }, (_, i) => arc("n" + i, (i * TAU) / count, ((i + 1) * TAU) / count, ring));

const names = (key: string) => (key.startsWith("n") ? "folder " + key : null);
const wide = { halfWidth: 400, halfHeight: 300 };

function disjoint(labels: PlacedLabel[]): boolean {
  return labels.every((a, i) =>
    labels.every((b, j) => i === j || a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y),
  );
}

describe("placeLabels", () => {
  it("names the widest arcs first, never rest blocks, faint or narrow arcs", () => {
    const arcs = [
      arc("n1", 0, 1.2),
      arc("n2", 1.2, 3),
      arc("r0", 3, 5, 1, 1, "rest"),
      arc("n3", 5, 5.1),
      arc("n4", 5.1, 6, 1, 0.2),
      arc("n5", 1.2, 2.4, 2),
    ];
    const labels = placeLabels(arcs, names, g, wide, text);
    expect(labels.map((l) => l.key)).toEqual(["n2", "n1", "n5"]);
    expect(labels[0]).toMatchObject({ text: "folder n2", side: "right" });
  });

  it.each([
    ["a roomy box", wide, 24],
    ["a tall narrow box", { halfWidth: 230, halfHeight: 400 }, 24],
    ["a box no wider than the chart", { halfWidth: 200, halfHeight: 200 }, 24],
  ])("in %s keeps at most eight labels, apart, outside the rings and inside the box", (_, area, count) => {
    const labels = placeLabels(around(count), names, g, area, text);
    expect(labels.length).toBeLessThanOrEqual(MAX_LABELS);
    expect(disjoint(labels)).toBe(true);
    for (const l of labels) {
      expect(l.x).toBeGreaterThanOrEqual(-area.halfWidth);
      expect(l.x + l.w).toBeLessThanOrEqual(area.halfWidth);
      expect(l.y).toBeGreaterThanOrEqual(-area.halfHeight);
      expect(l.y + l.h).toBeLessThanOrEqual(area.halfHeight);
      // The point of the text's box nearest the centre lies outside the outer ring.
      const dx = l.x > 0 ? l.x : l.x + l.w < 0 ? -(l.x + l.w) : 0;
      const dy = l.y > 0 ? l.y : l.y + l.h < 0 ? -(l.y + l.h) : 0;
      expect(Math.hypot(dx, dy)).toBeGreaterThan(g.R);
    }
  });

  it("fills a roomy box with eight labels and shortens a long name to the room left", () => {
    expect(placeLabels(around(24), names, g, wide, text)).toHaveLength(MAX_LABELS);
    const long = (key: string) => (key === "n0" ? "a folder with a very long name indeed" : null);
    const [label] = placeLabels([arc("n0", 1, 2)], long, g, { halfWidth: 300, halfHeight: 300 }, text);
    expect(label.text.endsWith("…")).toBe(true);
    expect(label.x + label.w).toBeLessThanOrEqual(300);
  });

  it("starts each leader at its arc's middle and runs the text away from the chart", () => {
    const [right] = placeLabels([arc("n0", 1, 2, 2)], names, g, wide, text);
    const [left] = placeLabels([arc("n0", 4, 5, 2)], names, g, wide, text);
    const [r0, r1] = ringRadii(2, g);
    expect(Math.hypot(right.ax, right.ay)).toBeCloseTo((r0 + r1) / 2);
    expect(Math.atan2(right.ax, -right.ay)).toBeCloseTo(1.5);
    expect(right.x).toBeGreaterThan(right.lx);
    expect(left.x + left.w).toBeLessThan(left.lx);
    expect(left.side).toBe("left");
  });

  it("writes a name's hidden characters as marks, measured as drawn", () => {
    const odd = (key: string) => (key === "n0" ? "abc\u202Etxt.exe" : key === "n1" ? "new\nline" : null);
    const labels = placeLabels([arc("n0", 1, 2), arc("n1", 4, 5)], odd, g, wide, text);
    expect(labels.map((l) => l.text)).toEqual(["abc⟨U+202E⟩txt.exe", "new\\nline"]);
    expect(labels[0].w).toBe(text.width("abc⟨U+202E⟩txt.exe"));
  });

  it("gives nothing when no arc is wide enough", () => {
    expect(placeLabels(around(200), names, g, wide, text)).toEqual([]);
  });
});
