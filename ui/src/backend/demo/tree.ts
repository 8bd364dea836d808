// The demo backend's node tree: built from the sample drive with a seeded generator.
import { CATEGORY_ORDER, type CategoryKey } from "../../utils/categories";
import type { CategoryTotals, Item, Measure, ViewNode } from "../types";
import type { SampleEntry } from "./sampleDrive";

export interface DemoNode {
  id: number;
  name: string;
  size: number;
  files: number;
  parent: number;
  children: number[];
  isDir: boolean;
  category: CategoryKey;
  cats: CategoryTotals;
  removed: boolean;
  /** Seconds since 1970: a file's own time, a folder's newest file below it (its own when empty). */
  modified: number;
  /** A folder's own time, which it shows while it holds no file. */
  own: number;
}

/** Linear congruential generator (seed 7); each draw is a number in [0, 1). */
export function rng(seed = 7): () => number {
  let state = BigInt(seed);
  const M = 2n ** 32n;
  return () => {
    state = (state * 1664525n + 1013904223n) % M;
    return Number(state) / 2 ** 32;
  };
}

const roundBytes = (x: number) => Math.floor(x + 0.5);
const zeros = (): CategoryTotals => [0, 0, 0, 0, 0, 0];

/** The largest of six totals; ties go to "other" when it shares the top, else to the earliest. */
export function dominant(cats: readonly number[]): CategoryKey {
  let best = 5;
  for (let i = 0; i < 6; i++) if (cats[i] > cats[best]) best = i;
  return CATEGORY_ORDER[best];
}

function sortChildren(nodes: DemoNode[], node: DemoNode): void {
  // Array.prototype.sort is stable: equal sizes keep their order.
  node.children.sort((a, b) => nodes[b].size - nodes[a].size);
}

/** The sample's sizes are disk usage; a file's apparent size is that times its category's
 *  ratio: small files leave the rest of their last block unused, virtual disks are sparse. */
export const APPARENT_RATIO: Record<CategoryKey, number> = {
  media: 0.998,
  images: 0.99,
  documents: 0.9,
  apps: 0.96,
  archives: 1.35,
  other: 0.82,
};

const DAY = 86_400;
/** The oldest a sample file gets: nine years. */
const OLDEST_DAYS = 9 * 365;

/** The newest time among a folder's children that hold a file, or its own time when none does. */
export function newestBelow(nodes: DemoNode[], node: DemoNode): number {
  let newest = -1;
  for (const id of node.children) if (nodes[id].files > 0) newest = Math.max(newest, nodes[id].modified);
  return newest < 0 ? node.own : newest;
}

/** Builds the tree of `root` into a fresh node list, root first, in the given measure. File times
 *  lie up to nine years before `now` (seconds), most of them recent, drawn apart from the sizes so
 *  the sizes stay the same for any `now`. */
export function buildTree(root: SampleEntry, measure: Measure = "disk", now = Math.floor(Date.now() / 1000)): DemoNode[] {
  const nodes: DemoNode[] = [];
  const draw = rng(7);
  const drawAge = rng(11);
  const age = () => Math.floor(drawAge() ** 3 * OLDEST_DAYS * DAY + drawAge() * DAY);

  const add = (name: string, parent: number, isDir: boolean): DemoNode => {
    const node: DemoNode = {
      id: nodes.length,
      name,
      size: 0,
      files: 0,
      parent,
      children: [],
      isDir,
      category: "other",
      cats: zeros(),
      removed: false,
      modified: 0,
      own: now - OLDEST_DAYS * DAY,
    };
    nodes.push(node);
    return node;
  };

  const addFile = (name: string, parent: number, size: number, category: CategoryKey, apparent?: number): DemoNode => {
    const node = add(name, parent, false);
    const length = apparent ?? size * APPARENT_RATIO[category];
    node.size = roundBytes(measure === "apparent" ? length : size);
    node.files = 1;
    node.category = category;
    node.cats[CATEGORY_ORDER.indexOf(category)] = node.size;
    node.modified = node.own = now - age();
    return node;
  };

  const build = (entry: SampleEntry, parent: number): DemoNode => {
    if (entry.kind === "file") return addFile(entry.name, parent, entry.size, entry.category, entry.apparent);
    const node = add(entry.name, parent, true);
    if (entry.kind === "folder") {
      for (const child of entry.entries) node.children.push(build(child, node.id).id);
    } else {
      const weights = Array.from({ length: entry.count }, () => draw() ** 3 + 0.002);
      const sum = weights.reduce((a, b) => a + b, 0);
      const stem = entry.name.toLowerCase().replace(/\s+/g, "-");
      weights.forEach((w, i) => {
        const name = `${stem}-${String(i + 1).padStart(4, "0")}.${entry.ext}`;
        node.children.push(addFile(name, node.id, Math.max(4096, (w / sum) * entry.total), entry.category).id);
      });
    }
    for (const id of node.children) {
      const child = nodes[id];
      node.size += child.size;
      node.files += child.files;
      for (let c = 0; c < 6; c++) node.cats[c] += child.cats[c];
    }
    sortChildren(nodes, node);
    node.category = dominant(node.cats);
    node.modified = newestBelow(nodes, node);
    return node;
  };

  build(root, -1);
  return nodes;
}

export function isLive(nodes: DemoNode[], id: number): boolean {
  return Number.isInteger(id) && id >= 0 && id < nodes.length && !nodes[id].removed;
}

/** Live and not inside a folder that is in the simulated Recycle Bin. */
export function isAttached(nodes: DemoNode[], id: number): boolean {
  if (!isLive(nodes, id)) return false;
  for (let p = nodes[id].parent; p >= 0; p = nodes[p].parent) if (nodes[p].removed) return false;
  return true;
}

/** Names from the root down joined with backslashes, doubled backslashes reduced to one. */
export function pathOf(nodes: DemoNode[], id: number): string {
  const names: string[] = [];
  for (let n = id; n >= 0; n = nodes[n].parent) names.push(nodes[n].name);
  return names.reverse().join("\\").replace(/\\\\/g, "\\");
}

export function toItem(node: DemoNode): Item {
  return {
    id: node.id,
    name: node.name,
    size: node.size,
    files: node.files,
    isDir: node.isDir,
    category: node.category,
    modified: node.modified,
    cloud: false,
    denied: false,
    hasChildren: node.children.length > 0,
  };
}

/** A bounded slice: children below the threshold (or past 400) become the rest block. */
export function viewOf(nodes: DemoNode[], id: number, depth: number, minRatio: number): ViewNode {
  const root = nodes[id];
  const threshold = root.size * Math.max(Number.isFinite(minRatio) ? minRatio : 0, 0.0005);
  const rec = (node: DemoNode, d: number): ViewNode => {
    const view: ViewNode = { ...toItem(node), children: [], restSize: 0, restCount: 0 };
    if (d <= 0) return view;
    for (const childId of node.children) {
      const child = nodes[childId];
      if (view.children.length < 400 && child.size >= threshold && child.size > 0) {
        view.children.push(rec(child, d - 1));
      } else {
        view.restSize += child.size;
        view.restCount += 1;
      }
    }
    return view;
  };
  return rec(root, Math.floor(depth));
}

/** Adds (sign 1) or subtracts (sign -1) a node's figures along its ancestors, keeping their order and category. */
function adjustAncestors(nodes: DemoNode[], node: DemoNode, sign: 1 | -1): void {
  for (let p = node.parent; p >= 0; p = nodes[p].parent) {
    const a = nodes[p];
    a.size += sign * node.size;
    a.files += sign * node.files;
    for (let c = 0; c < 6; c++) a.cats[c] += sign * node.cats[c];
    a.category = dominant(a.cats);
    sortChildren(nodes, a);
    a.modified = newestBelow(nodes, a);
  }
}

export function detach(nodes: DemoNode[], id: number): void {
  const node = nodes[id];
  const parent = nodes[node.parent];
  parent.children = parent.children.filter((c) => c !== id);
  adjustAncestors(nodes, node, -1);
  node.removed = true;
}

export function reattach(nodes: DemoNode[], id: number): void {
  const node = nodes[id];
  node.removed = false;
  nodes[node.parent].children.push(id);
  adjustAncestors(nodes, node, 1);
}
