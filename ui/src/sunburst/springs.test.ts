import { describe, expect, it } from "vitest";
import { SunburstEngine, springStep } from "./engine";
import { DT, G, engine, settle } from "./engineFixture";

describe("springStep", () => {
  it("takes the first step from rest as given", () => {
    const [x, v] = springStep(0, 0, 1, DT);
    expect(v).toBeCloseTo(2.833333, 5);
    expect(x).toBeCloseTo(0.047222, 5);
  });

  it.each([
    [170, 26, 75, 90],
    [420, 32, 30, 40],
  ])("with %i/%i comes to rest exactly, after %i..%i frames", (k, c, lo, hi) => {
    let x = 0;
    let v = 0;
    let frames = 0;
    let peak = 0;
    while (!(x === 1 && v === 0) && frames < 1000) {
      [x, v] = springStep(x, v, 1, DT, k, c);
      peak = Math.max(peak, x);
      frames++;
    }
    expect(frames).toBeGreaterThanOrEqual(lo);
    expect(frames).toBeLessThanOrEqual(hi);
    if (k === 420) expect(peak - 1).toBeLessThan(0.0005);
  });
});

describe("springs by elapsed time", () => {
  const FRAME = 1000 / 60;
  /**
   * Zooms into n1 at 5 s and steps at the given frame gaps (in 60 fps frames, cycled) until
   * the chart rests; returns the arcs drawn at every frame's time and when it came to rest.
   */
  function zoomAt(gaps: number[]): { drawn: Map<number, ReturnType<SunburstEngine["frame"]>>; restMs: number } {
    const e = engine();
    settle(e);
    e.setFocus("n1");
    const drawn = new Map<number, ReturnType<SunburstEngine["frame"]>>();
    let frames = 0;
    let last = 5000;
    for (let i = 0; i < 10_000; i++) {
      frames += gaps[i % gaps.length];
      const now = 5000 + frames * FRAME;
      const moving = e.step((now - last) / 1000, now);
      last = now;
      drawn.set(Math.round(frames * 1000), e.frame(G, now));
      if (!moving) return { drawn, restMs: now - 5000 };
    }
    throw new Error("never settled");
  }

  const steady = zoomAt([1]);

  it("rests after the design's 81 steps of 1/60 s at 60 frames per second", () => {
    expect(steady.restMs).toBeCloseTo(1350, 6);
  });

  it.each([
    ["every frame dropped but one in five", [5]],
    ["long and short frames mixed", [1, 6, 2, 1, 4, 3]],
    ["one frame of 400 ms", [1, 1, 24, 1]],
    ["120 frames per second", [0.5]],
    ["frames a little off the step", [0.9, 1.1, 1.3, 0.7]],
  ])("with %s, the zoom ends on time and the arcs stand where a steady run has them", (_, gaps) => {
    const { drawn, restMs } = zoomAt(gaps);
    const longest = Math.max(...gaps) * FRAME;
    // The springs step ahead of the clock to the next whole step, so the last one may land
    // up to a step before the frame that would have seen it.
    expect(restMs).toBeGreaterThan(steady.restMs - FRAME);
    expect(restMs).toBeLessThan(steady.restMs + longest);
    let compared = 0;
    for (const [at, arcs] of drawn) {
      const ref = steady.drawn.get(at);
      // Over the last step a run that stepped ahead shows the spring snapped to rest,
      // less than 0.00001 of a turn from where the steady run still has it.
      if (!ref || at / 1000 >= steady.restMs / FRAME - 1) continue;
      compared++;
      expect(arcs.map((a) => a.key)).toEqual(ref.map((a) => a.key));
      arcs.forEach((a, i) => {
        for (const k of ["a0", "a1", "r0", "r1", "opacity"] as const) expect(a[k]).toBeCloseTo(ref[i][k], 9);
      });
    }
    expect(compared).toBeGreaterThan(5);
  });

  it("draws between two steps where the spring stood at that moment", () => {
    // At 120 fps every other frame falls halfway through a step: the arcs lie between
    // the steady run's frames before and after it.
    const half = zoomAt([0.5]).drawn;
    for (const f of [3, 7, 15]) {
      const mid = half.get(f * 1000 + 500)!.find((a) => a.key === "n11")!;
      const before = steady.drawn.get(f * 1000)!.find((a) => a.key === "n11")!;
      const after = steady.drawn.get((f + 1) * 1000)!.find((a) => a.key === "n11")!;
      expect(mid.a1).toBeGreaterThan(Math.min(before.a1, after.a1));
      expect(mid.a1).toBeLessThan(Math.max(before.a1, after.a1));
    }
  });
});
