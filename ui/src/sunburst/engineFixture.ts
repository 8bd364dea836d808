// A small engine and tree for the chart engine's suites, stepped as the view's loop would.
import {
  SunburstEngine,
  geometry,
  type SliceNode,
} from "./engine";

export const DT = 1 / 60;
export const G = geometry(480);

export function node(id: number, size: number, children: SliceNode[] = [], rest: [number, number] = [0, 0]): SliceNode {
  return {
    id, name: "n" + id, size, files: children.length ? 10 : 1, isDir: children.length > 0 || rest[1] > 0,
    category: "documents", children, restSize: rest[0], restCount: rest[1],
  };
}

/** Root 0 (100) with children 1 (60: 11, 12) and 2 (30, a file), and a rest of 10 (4 small children). */
export function sample(): SliceNode {
  return node(0, 100, [node(1, 60, [node(11, 40), node(12, 20)]), node(2, 30)], [10, 4]);
}

/** Steps at 60 fps until nothing moves; returns the number of steps taken. */
export function settle(e: SunburstEngine, start = 0, max = 2000): number {
  let now = start;
  for (let i = 1; i <= max; i++) {
    now += 1000 / 60;
    const moving = e.step(DT, now);
    e.frame(G, now);
    if (!moving) return i;
  }
  throw new Error("never settled");
}

/** Steps frame by frame at 60 fps from `from` to `to` ms, as the view's loop would. */
export function run(e: SunburstEngine, from: number, to: number): void {
  for (let now = from + 1000 / 60; now <= to; now += 1000 / 60) {
    e.step(DT, now);
    e.frame(G, now);
  }
}

export function engine(root = sample(), used = 1, reduced = false): SunburstEngine {
  const e = new SunburstEngine();
  e.reducedMotion = reduced;
  e.reset(root, used, 0);
  return e;
}
