// The scenes the frame scripts play on the chart: the demo tree and a synthetic slice near the
// caps, each revealed, zoomed in, zoomed out and hovered.
import { SunburstEngine, type SliceNode } from "../src/sunburst/engine";
import { buildTree, viewOf } from "../src/backend/demo/tree";
import { SAMPLE_DRIVE } from "../src/backend/demo/sampleDrive";

const MIN_RATIO = 1 / 600;

/**
 * A synthetic slice: `folders` folders in ring 1, each holding two chains of folders, so every
 * ring below holds twice as many arcs, down to ring 5. With 300 folders each arc of rings 2 to 5
 * is exactly 1/600 of the focus: the most arcs a ring can hold under the minimum share.
 */
export function synthetic(folders: number): { root: SliceNode; child: (i: number) => SliceNode } {
  let id = 1;
  const leafChain = (size: number, depth: number): SliceNode => ({
    id: id++, name: "f", size, files: 1, isDir: depth > 0, category: "media",
    children: depth > 0 ? [leafChain(size, depth - 1)] : [], restSize: 0, restCount: 0,
  });
  const cats = ["media", "images", "documents", "apps", "archives", "other"] as const;
  const ring1: SliceNode[] = [];
  for (let i = 0; i < folders; i++) {
    ring1.push({
      id: id++, name: "d" + i, size: 2, files: 2, isDir: true, category: cats[i % 6],
      children: [leafChain(1, 3), leafChain(1, 3)], restSize: 0, restCount: 0,
    });
  }
  const root: SliceNode = { id: 0, name: "root", size: 2 * folders, files: 2 * folders, isDir: true, category: "other", children: ring1, restSize: 0, restCount: 0 };
  return { root, child: (i) => ring1[i] };
}

/**
 * One phase of a scene: what starts it; the frame loop then runs until the engine rests.
 * "hoverOn" moves the pointer from the hovered arc on to another, the others staying dimmed.
 */
export interface Phase {
  name: string;
  start(engine: SunburstEngine, now: number): void;
}

export const SCENES = ["demo", "synthetic-300", "synthetic-600"] as const;

export function scene(name: string): Phase[] {
  if (name === "demo") {
    const nodes = buildTree(SAMPLE_DRIVE);
    const users = nodes[0].children.find((c) => nodes[c].name === "Users")!;
    return [
      { name: "reveal", start: (e, now) => void e.reset(viewOf(nodes, 0, 5, MIN_RATIO), 0.58, now) },
      {
        name: "zoomIn",
        start: (e, now) => {
          e.ingest(viewOf(nodes, users, 5, MIN_RATIO), 1, now);
          e.setFocus("n" + users);
        },
      },
      {
        name: "zoomOut",
        start: (e, now) => {
          e.ingest(viewOf(nodes, 0, 5, MIN_RATIO), 0, now);
          e.setFocus("n0");
        },
      },
      { name: "hover", start: (e) => (e.hoverKey = "n" + users) },
      { name: "hoverOn", start: (e) => (e.hoverKey = "n" + nodes[0].children.find((c) => c !== users && nodes[c].children.length > 0)) },
    ];
  }
  const s = synthetic(name === "synthetic-600" ? 300 : 150);
  const c = s.child(Math.floor(s.root.children.length / 2));
  return [
    { name: "reveal", start: (e, now) => void e.reset(s.root, 1, now) },
    {
      name: "zoomIn",
      start: (e, now) => {
        e.ingest(c, 1, now);
        e.setFocus("n" + c.id);
      },
    },
    {
      name: "zoomOut",
      start: (e, now) => {
        e.ingest(s.root, 0, now);
        e.setFocus("n0");
      },
    },
    { name: "hover", start: (e) => (e.hoverKey = "n" + s.child(10).id) },
    { name: "hoverOn", start: (e) => (e.hoverKey = "n" + s.child(11).id) },
  ];
}
