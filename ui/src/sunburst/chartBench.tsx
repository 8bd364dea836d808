// The chart's test bench: a hand-driven frame clock, recording canvases, a small tree and a
// mounted chart with its callbacks.
import { act, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import type { SliceNode } from "./engine";
import { FakeContext } from "./fakeCanvas";
import type { DrawnArc } from "./probe";
import { noteTouched } from "./firstTouch";
import { Sunburst, type SunburstHandle } from "./Sunburst";

// A hand-driven animation-frame clock: frames run only when the test says so.
let queue = new Map<number, FrameRequestCallback>();
/** How many frames are waiting to run. */
export const pendingFrames = () => queue.size;
let nextId = 1;
let clock = 0;
/** What the chart's canvas (`ctx`) and the labels' canvas (`labelCtx`) painted in this test. */
export const canvases = { ctx: new FakeContext(), labelCtx: new FakeContext() };

export function frames(n = 1) {
  for (let i = 0; i < n; i++) {
    const due = [...queue.entries()];
    queue = new Map();
    if (due.length === 0) return i;
    clock += 1000 / 60;
    act(() => {
      for (const [, cb] of due) cb(clock);
    });
  }
  return n;
}

/** Runs frames until the loop rests; returns how many ran. */
export const settle = () => frames(2000);

/** Stands in for ResizeObserver; answers a function that reports a new box to the observer. */
export function stubResizeObserver(): (width: number, height: number) => void {
  let observed: ResizeObserverCallback = () => {};
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(cb: ResizeObserverCallback) {
        observed = cb;
      }
      observe() {}
      disconnect() {}
    },
  );
  return (width, height) => observed([{ contentRect: { width, height } } as ResizeObserverEntry], {} as ResizeObserver);
}

export function setReducedMotion(on: boolean) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (q: string) => ({ matches: on && q.includes("reduced-motion"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
}

/** Installs the clock and the canvases around every test of the calling file. */
export function useChartBench(): void {
// The chart's full entrance is for a page that the person has already used.
noteTouched();
beforeEach(() => {
  queue = new Map();
  clock = 0;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
    const id = nextId++;
    queue.set(id, cb);
    return id;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void queue.delete(id));
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  canvases.ctx = new FakeContext();
  canvases.labelCtx = new FakeContext();
  // The chart's canvas paints into `ctx`, the labels' canvas laid over it into `labelCtx`.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    return (this.getAttribute("role") === "img" ? canvases.ctx : canvases.labelCtx) as unknown as CanvasRenderingContext2D;
  } as unknown as HTMLCanvasElement["getContext"]);
  document.documentElement.style.setProperty("--bg-base", "#f1f5f9");
});

afterEach(() => {
  vi.restoreAllMocks();
  document.documentElement.style.removeProperty("--bg-base");
});
}

export function n(id: number, size: number, children: SliceNode[] = [], rest: [number, number] = [0, 0], isDir = true): SliceNode {
  return { id, name: "node " + id, size, files: 3, isDir, category: "media", children, restSize: rest[0], restCount: rest[1] };
}

export const tree = () =>
  n(0, 100, [n(1, 60, [n(11, 60, [], [0, 0], false)]), n(2, 30, [], [0, 0], false)], [10, 5]);

export const probe = () => window.__tallyrootArcs!();

/** A point on a drawn arc: `depth` px outward from its inner edge, in the middle of its angle. */
export function on(key: string, depth?: number): { clientX: number; clientY: number } {
  const a = probe().arcs.find((x) => x.key === key);
  if (!a) throw new Error("no arc " + key);
  return at(a, (a.a0 + a.a1) / 2, depth === undefined ? (a.r0 + a.r1) / 2 : a.r0 + depth);
}

// jsdom lays nothing out: the canvas sits at (0, 0) with no size, so client coordinates are
// chart coordinates.
export const at = (_a: DrawnArc | null, angle: number, r: number) => ({ clientX: r * Math.sin(angle), clientY: -r * Math.cos(angle) });

export function mount(props: Partial<Parameters<typeof Sunburst>[0]> = {}) {
  const handle = createRef<SunburstHandle>();
  const cb = { onSelect: vi.fn(), onHover: vi.fn(), onUp: vi.fn() };
  const view = render(
    <Sunburst ref={handle} dark={false} label="Verdeling van C:" {...cb} {...props}>
      <span>centre</span>
    </Sunburst>,
  );
  const canvas = view.container.querySelector("canvas")!;
  const keys = () => probe().arcs.map((a) => a.key);
  const arc = (key: string) => probe().arcs.find((a) => a.key === key);
  const fills = () => canvases.ctx.painted.filter((p) => p.op === "fill").map((p) => p.style);
  return { handle, cb, view, canvas, keys, arc, fills };
}

