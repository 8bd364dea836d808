import { describe, expect, it } from "vitest";
import {
  ENTRANCES,
  FETCH_DEPTH,
  SunburstEngine,
  TAU,
  arcPath,
  geometry,
  ringRadii,
  type SliceNode,
} from "./engine";
import { DT, G, engine, node, run, sample, settle } from "./engineFixture";

describe("geometry and paths", () => {
  it("sizes the chart from its side, with a floor of 40 px", () => {
    expect(geometry(480).R).toBe(216);
    expect(geometry(480).R0).toBeCloseTo(51.84, 10);
    expect(geometry(100).R).toBe(40);
  });

  it.each([
    [1, 53.84, 94.48],
    [2, 96.48, 137.12],
    [3, 139.12, 179.76],
    [4, 181.76, 216],
    [5, 224.4, 216],
  ])("ring %i of a 480 px chart spans %f to %f", (rel, r0, r1) => {
    const [a, b] = ringRadii(rel, G);
    expect(a).toBeCloseTo(r0, 2);
    expect(b).toBeCloseTo(r1, 2);
  });

  it("writes the quarter arc of ring 1 exactly", () => {
    const [r0, r1] = ringRadii(1, G);
    expect(arcPath(0, Math.PI / 2, r0, r1)).toBe(
      "M0.60,-94.48A94.48,94.48 0 0 1 94.48,-0.60L53.84,-0.34A53.84,53.84 0 0 0 0.34,-53.84Z",
    );
  });

  it("draws a full turn as an open, large arc and never a closed ring", () => {
    const d = arcPath(0, TAU, 50, 100);
    const m = /^M(-?[\d.]+),(-?[\d.]+)A100\.00,100\.00 0 1 1 (-?[\d.]+),(-?[\d.]+)L/.exec(d);
    expect(m).not.toBeNull();
    const [, sx, , ex] = m!.map(Number);
    expect(sx).toBeGreaterThan(0);
    expect(ex).toBeLessThan(0);
  });

  it("insets a tiny arc by at most a quarter of its span per side", () => {
    const d = arcPath(0, 0.001, 100, 200);
    expect(d.startsWith("M0.05,-200.00")).toBe(true);
  });
});

describe("reset", () => {
  it.each([
    [0.001, 0.02, true],
    [0.5, 0.5, true],
    [1.5, 1, false],
    [0.9995, 0.9995, false],
  ])("with used fraction %f lays the root's children out in [0, %f]; free track: %s", (used, bound, track) => {
    const e = engine(sample(), used);
    expect(e.usedFraction).toBeCloseTo(bound, 10);
    const n1 = e.nodes.get("n1")!;
    const rest = e.nodes.get("r0")!;
    expect(n1.x0).toBe(0);
    expect(n1.x1).toBeCloseTo(bound * 0.6, 10);
    expect(rest.x1).toBeCloseTo(bound, 10);
    expect(e.nodes.get("n0")).toMatchObject({ x0: 0, x1: 1, dx0: 0, dx1: 1 });
    expect(e.freeArc(G) !== null).toBe(track);
  });

  it("reveals clockwise from the inside outward, one arc at a time", () => {
    const e = engine();
    expect(e.frame(G, 0)).toEqual([]);
    const at = (k: string) => e.nodes.get(k)!.revealAt;
    expect(at("n1")).toBe(110);
    expect(at("n11")).toBe(220);
    expect(at("n2")).toBeCloseTo(0.6 * 650 + 110, 6);
    for (const n of e.nodes.values()) {
      if (n.key !== "n0") expect(n.revealAt).toBeLessThanOrEqual(650 + 5 * 110);
    }
    // Ring 1 shows from 110 ms on, growing; the second ring waits its 110 ms more.
    run(e, 0, 150);
    const early = e.frame(G, 150).map((a) => a.key);
    expect(early).toContain("n1");
    expect(early).not.toContain("n11");
    const mid = e.frame(G, 150).find((a) => a.key === "n1")!;
    run(e, 150, 500);
    const full = e.frame(G, 500).find((a) => a.key === "n1")!;
    expect(mid.d).not.toBe(full.d);
    expect(e.nodes.get("n1")!.revealAt).toBe(0);
  });

  it("has a short entrance with the same sweep that rests well before the full one", () => {
    const full = engine();
    const short = new SunburstEngine();
    short.reset(sample(), 1, 0, "short");
    const at = (e: SunburstEngine, k: string) => e.nodes.get(k)!.revealAt;
    // The same order, clockwise and from the inside outward, in less time.
    const keys = ["n1", "n11", "n12", "n2", "r0"];
    const order = (e: SunburstEngine) => [...keys].sort((a, b) => at(e, a) - at(e, b));
    expect(order(short)).toEqual(order(full));
    const { sweepMs, levelMs, growMs } = ENTRANCES.short;
    expect(at(short, "n2")).toBeCloseTo(0.6 * sweepMs + levelMs, 6);
    // Its arcs fade in as they grow, not also by the slower visibility spring.
    const half = levelMs + growMs / 2;
    run(short, 0, half);
    const n1 = short.frame(G, half).find((a) => a.key === "n1")!;
    expect(n1.opacity).toBeCloseTo(0.5, 6);
    const restShort = settle(short, half) * (1000 / 60) + half;
    const restFull = settle(full) * (1000 / 60);
    expect(restShort).toBeLessThan(600);
    expect(restFull).toBeGreaterThan(1300);
    const arcs = short.frame(G, 100_000);
    expect(arcs.map((a) => a.key)).toEqual(keys);
    for (const a of arcs) expect(a.opacity).toBe(1);
  });

  it.each(["full", "short"] as const)("rests after the %s entrance only with every arc grown in full", (kind) => {
    const e = new SunburstEngine();
    e.reset(sample(), 1, 0, kind);
    // The frame the loop draws last: the first one whose step reports rest.
    const rest = settle(e) * (1000 / 60);
    const arcs = e.frame(G, rest);
    expect(arcs.map((a) => a.key)).toEqual(["n1", "n11", "n12", "n2", "r0"]);
    for (const a of arcs) expect(a.opacity).toBe(1);
    for (const a of arcs) expect([a.r0, a.r1]).toEqual(ringRadii(a.ring, G));
  });

  it("keeps stepping while a reveal runs and then stops for good", () => {
    const e = engine();
    const steps = settle(e);
    expect(steps * (1000 / 60)).toBeGreaterThan(650 + 2 * 110);
    expect(e.step(DT, 100_000)).toBe(false);
    const arcs = e.frame(G, 100_000);
    expect(arcs.map((a) => a.key)).toEqual(["n1", "n11", "n12", "n2", "r0"]);
    for (const a of arcs) expect(a.opacity).toBe(1);
  });
});

describe("ingest", () => {
  it("collapses a vanished arc into its middle while the neighbours close the gap", () => {
    const e = engine();
    settle(e);
    // n1 moved to the Recycle Bin: the root shrinks to 40 and n2 takes 30/40 of the circle.
    e.ingest(node(0, 40, [node(2, 30)], [10, 4]), 0, 10_000);
    const gone = e.nodes.get("n1")!;
    expect(gone.alive).toBe(false);
    expect(gone.x0).toBeCloseTo(0.3, 10);
    expect(gone.x1).toBeCloseTo(0.3, 10);
    expect(e.nodes.get("n11")!.alive).toBe(false);
    const n2 = e.nodes.get("n2")!;
    expect([n2.x0, n2.x1, n2.dx0]).toEqual([0, 0.75, 0.6]);
    expect(n2.dx1).toBeCloseTo(0.9, 10);
    settle(e, 10_000);
    expect([...e.nodes.keys()]).toEqual(["n0", "n2", "r0"]);
    expect(e.nodes.get("n2")).toMatchObject({ dx0: 0, dx1: 0.75 });
  });

  it("revives a vanishing arc where it stands", () => {
    const e = engine();
    settle(e);
    e.ingest(node(0, 40, [node(2, 30)], [10, 4]), 0, 10_000);
    for (let i = 0; i < 5; i++) e.step(DT, 10_000 + i * 16);
    const shrinking = { ...e.nodes.get("n1")! };
    e.ingest(sample(), 0, 10_100);
    const back = e.nodes.get("n1")!;
    expect(back.alive).toBe(true);
    expect(back.dx0).toBe(shrinking.dx0);
    expect(back.alpha).toBe(shrinking.alpha);
    expect([back.x0, back.x1]).toEqual([0, 0.6]);
    settle(e, 10_100);
    expect(e.nodes.get("n1")).toMatchObject({ alive: true, alpha: 1, dx0: 0, dx1: 0.6 });
  });

  it("removes nodes beyond reach of the new top at once", () => {
    const chain = (id: number, depth: number): SliceNode =>
      depth === 0 ? node(id, 10) : node(id, 10, [chain(id + 1, depth - 1)]);
    const e = engine(node(0, 10, [chain(1, 7)]));
    // Deeper than the slice fetches; as if the user had zoomed down along the chain.
    expect(e.nodes.has("n8")).toBe(true);
    e.ingest(node(0, 10, [node(1, 10)]), 0, 5000);
    expect(e.nodes.has("n6")).toBe(false);
    expect(e.nodes.has("n8")).toBe(false);
    expect(e.nodes.get("n5")!.alive).toBe(false);
    expect(e.nodes.get("n2")!.alive).toBe(false);
  });

  it.each([
    [0, true],
    [1, true],
    [3, true],
    [4, false],
  ])("gives a node %i levels below the slice top with only small children a full rest block: %s", (below, expected) => {
    const chain = (level: number): SliceNode =>
      level === 0 ? node(100, 50, [], [50, 9]) : node(200 + level, 50, [chain(level - 1)]);
    const e = engine(chain(below));
    const rest = e.nodes.get("r100");
    expect(rest !== undefined).toBe(expected);
    if (rest) expect([rest.x0, rest.x1, rest.restCount, rest.depth]).toEqual([0, 1, 9, below + 1]);
  });

  it("puts a remainder after the last child", () => {
    const e = engine();
    const rest = e.nodes.get("r0")!;
    expect(rest).toMatchObject({ x1: 1, id: null, category: "rest", depth: 1, restCount: 4, parentKey: "n0" });
    expect(rest.x0).toBeCloseTo(0.9, 10);
  });

  it("gives a size-0 node's children no width", () => {
    const e = engine(node(0, 10, [node(1, 10, [node(2, 0, [node(3, 0)])])]));
    settle(e);
    expect(e.nodes.get("n3")).toMatchObject({ x0: 0, x1: 0 });
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual(["n1"]);
  });
});

describe("zoom", () => {
  it("glides into a ring-1 folder: it sinks into the centre, its children fill the turn", () => {
    const e = engine();
    settle(e);
    e.ingest(node(1, 60, [node(11, 40), node(12, 20)]), 1, 5000);
    e.setFocus("n1");
    e.step(DT, 5016);
    const during = e.frame(G, 5016);
    const n1 = during.find((a) => a.key === "n1");
    expect(n1 && n1.opacity).toBeLessThan(1);
    expect(n1 && n1.ring).toBe(1);
    settle(e, 5016);
    expect(e.view).toMatchObject({ x0: 0, x1: 0.6, d: 1 });
    const arcs = e.frame(G, 1e6);
    expect(arcs.map((a) => a.key)).toEqual(["n11", "n12"]);
    // n11 holds 2/3 of the folder, so its arc now runs over 2/3 of the turn.
    const [r0, r1] = ringRadii(1, G);
    expect(arcs[0].d).toBe(arcPath(0, (2 / 3) * TAU, r0, r1));
    expect(arcs[0].ring).toBe(1);
  });

  it("ignores a focus key it does not hold, and stops without a focus", () => {
    const e = engine();
    e.setFocus("n999");
    expect(e.focusKey).toBe("n0");
    const empty = new SunburstEngine();
    expect(empty.step(DT, 0)).toBe(false);
  });

  it("draws nothing for a folder that takes no room, however full its neighbours are", () => {
    // Root 0 (100): folder 3 takes 0 bytes (its files are sparse), folder 4 after it holds 100.
    const root = node(0, 100, [node(3, 0, [node(31, 0), node(32, 0)]), node(4, 100, [node(41, 100)])]);
    const e = engine(root);
    settle(e);
    e.ingest(node(3, 0, [node(31, 0), node(32, 0)]), 1, 5000);
    e.setFocus("n3");
    // Not even on the way: a glide into no width would stretch the neighbour over the turn.
    e.step(DT, 5016);
    expect(e.frame(G, 5016).map((a) => a.key)).toEqual([]);
    settle(e, 5016);
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual([]);
  });

  it("fades the free-space track out as the chart zooms in", () => {
    const e = engine(sample(), 0.5);
    settle(e);
    expect(e.freeArc(G)!.opacity).toBe(1);
    e.setFocus("n1");
    settle(e);
    expect(e.freeArc(G)).toBeNull();
  });
});

describe("a top node without a place", () => {
  const withSmall = () => node(0, 100, [node(1, 60, [node(11, 60)]), node(2, 30)], [10, 4]);

  it("takes the focus's rest block when it is one of the focus's merged children", () => {
    const e = engine(withSmall());
    settle(e);
    e.ingest(node(7, 3, [node(71, 2), node(72, 1)]), 1, 5000);
    e.setFocus("n7");
    const n7 = e.nodes.get("n7")!;
    expect(n7).toMatchObject({ parentKey: "n0", x1: 1, depth: 1 });
    expect(n7.x0).toBeCloseTo(0.9, 10);
    expect(e.nodes.get("n71")!.x0).toBe(n7.x0);
    expect(e.nodes.get("n72")!.x1).toBeCloseTo(1, 10);
    settle(e, 5000);
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual(["n71", "n72"]);
    // Back at the root the adopted folder folds away again.
    e.ingest(withSmall(), 0, 9000);
    e.setFocus("n0");
    settle(e, 9000);
    expect(e.nodes.has("n7")).toBe(false);
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual(["n1", "n11", "n2", "r0"]);
  });

  it("starts over when nothing held relates to it, so no stale arc is drawn beside it", () => {
    const e = engine(withSmall());
    settle(e);
    e.ingest(node(40, 8, [node(41, 8)]), 3, 5000);
    e.setFocus("n40");
    settle(e, 5000);
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual(["n41"]);
    expect(e.view).toMatchObject({ x0: 0, x1: 1, d: 3 });
    // Going back to the root leaves nothing of that slice behind.
    e.ingest(withSmall(), 0, 9000);
    e.setFocus("n0");
    settle(e, 9000);
    expect(e.frame(G, 1e6).map((a) => a.key)).toEqual(["n1", "n11", "n2", "r0"]);
  });
});

describe("hover", () => {
  it("lifts the hovered arc 6 px outward and dims everything outside its subtree", () => {
    const e = engine();
    settle(e);
    e.hoverKey = "n1";
    settle(e, 5000);
    const arcs = new Map(e.frame(G, 1e6).map((a) => [a.key, a]));
    expect(arcs.get("n1")!.opacity).toBe(1);
    expect(arcs.get("n11")!.opacity).toBe(1);
    expect(arcs.get("n2")!.opacity).toBeCloseTo(0.55, 10);
    expect(arcs.get("r0")!.opacity).toBeCloseTo(0.55, 10);
    const lift = arcs.get("n1")!;
    expect(Math.hypot(lift.tx, lift.ty)).toBeCloseTo(6, 6);
    // n1 spans [0, 0.6] of the turn: its middle points down and to the right.
    expect(lift.tx).toBeCloseTo(Math.sin(0.3 * TAU) * 6, 6);
    expect(Math.abs(arcs.get("n2")!.tx)).toBe(0);
  });

  it.each([
    ["on", "n1"],
    ["off", null],
  ])("brings the highlight %s to rest within 330 ms, with no visible jump on its last frame", (_, key) => {
    const e = engine();
    settle(e);
    if (key === null) {
      e.hoverKey = "n1";
      settle(e, 5000);
    }
    e.hoverKey = key;
    let now = 10000;
    let last = new Map(e.frame(G, now).map((a) => [a.key, a]));
    let frames = 0;
    let moving = true;
    while (moving) {
      now += 1000 / 60;
      frames++;
      moving = e.step(DT, now);
      const arcs = new Map(e.frame(G, now).map((a) => [a.key, a]));
      if (!moving) {
        // The step that ends the highlight moves nothing by more than a 255th of opacity or a
        // hundredth of a pixel.
        for (const [k, a] of arcs) {
          expect(Math.abs(a.opacity - last.get(k)!.opacity)).toBeLessThan(1 / 255);
          expect(Math.hypot(a.tx - last.get(k)!.tx, a.ty - last.get(k)!.ty)).toBeLessThan(0.01);
        }
      }
      last = arcs;
    }
    expect(frames * (1000 / 60)).toBeLessThan(330);
    const dimmed = key === null ? 1 : 0.55;
    expect(last.get("n2")!.opacity).toBe(dimmed);
  });

  it("never gives an arc more than full opacity while the dimming springs back past it", () => {
    const e = engine();
    settle(e);
    e.hoverKey = "n1";
    settle(e, 5000);
    e.hoverKey = "n2";
    let now = 10000;
    let most = 0;
    for (let i = 0; i < 120; i++) {
      now += 1000 / 60;
      e.step(DT, now);
      for (const a of e.frame(G, now)) most = Math.max(most, a.opacity);
    }
    expect(most).toBe(1);
  });

  it("dims every arc for a key that has no arc", () => {
    const e = engine();
    settle(e);
    e.hoverKey = "n999";
    settle(e, 5000);
    for (const a of e.frame(G, 1e6)) expect(a.opacity).toBeCloseTo(0.55, 10);
  });
});

describe("reduced motion", () => {
  it("jumps every value: nothing to reveal, fade or glide, and step never reports movement", () => {
    const e = engine(sample(), 1, true);
    expect(e.step(DT, 1)).toBe(false);
    expect(e.frame(G, 1).map((a) => [a.key, a.opacity])).toEqual([
      ["n1", 1], ["n11", 1], ["n12", 1], ["n2", 1], ["r0", 1],
    ]);
    e.ingest(node(1, 60, [node(11, 40), node(12, 20)]), 1, 10);
    e.setFocus("n1");
    expect(e.view).toMatchObject({ x0: 0, x1: 0.6, d: 1, v0: 0 });
    expect(e.step(DT, 20)).toBe(false);
    expect(e.frame(G, 20).map((a) => a.key)).toEqual(["n11", "n12"]);
    e.ingest(node(1, 40, [node(11, 40)]), 1, 30);
    expect(e.step(DT, 40)).toBe(false);
    expect(e.nodes.has("n12")).toBe(false);
    expect(e.nodes.get("n11")).toMatchObject({ dx0: 0, dx1: 0.6 });
  });
});

describe("isUnder", () => {
  it("follows parent links and stops at a missing parent", () => {
    const e = engine();
    const n11 = e.nodes.get("n11")!;
    expect(e.isUnder(n11, "n1")).toBe(true);
    expect(e.isUnder(n11, "n0")).toBe(true);
    expect(e.isUnder(n11, "n11")).toBe(false);
    expect(e.isUnder(n11, "n2")).toBe(false);
    e.nodes.delete("n1");
    expect(e.isUnder(n11, "n0")).toBe(false);
    expect(FETCH_DEPTH).toBe(5);
  });
});
