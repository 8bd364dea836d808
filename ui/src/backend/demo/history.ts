// The demo backend's earlier results: fixed edits of the sample tree that stand for what changed
// since then, so the results screen has growth to show without the native side.
import { SNAPSHOT_THRESHOLD, type Change, type Growth, type SizeThen, type Snapshot } from "../types";
import { BRIDGE_ERRORS } from "../errors";
import { GB } from "./sampleDrive";
import type { DemoNode } from "./tree";

const DAY_S = 24 * 60 * 60;
/** Like the native snapshots, the demo's keep no folder under 1 MiB. */
export const DEMO_SNAPSHOT_THRESHOLD = SNAPSHOT_THRESHOLD;

/** A folder's change since the snapshot: positive when it grew. */
interface Edit {
  path: string;
  delta: number;
}

interface EarlierTree {
  key: string;
  /** Age in seconds at the moment the list is asked for. */
  age: number;
  edits: readonly Edit[];
  /** Folders (paths from the root, joined by "/") that are new since the snapshot, so it does not
   *  hold them: they grew past its threshold. */
  added: readonly string[];
  /** Folders the snapshot held that are gone now, with their size then. */
  removed: readonly Edit[];
  /** Files the root held then beyond those of now. */
  filesDelta: number;
}

const EARLIER_TREES: readonly EarlierTree[] = [
  {
    key: "demo-1",
    age: 7 * DAY_S + 3 * 3600,
    edits: [
      { path: "Users/Veltrin/Videos/Vakantie 2025", delta: 14.6 * GB },
      { path: "Users/Veltrin/Downloads/Zip-bestanden", delta: 6.2 * GB },
      { path: "Program Files (x86)/Steam/steamapps", delta: 11.5 * GB },
      { path: "Users/Veltrin/AppData/Local/Temp", delta: 2.4 * GB },
      { path: "Windows/SoftwareDistribution", delta: -3.1 * GB },
      { path: "Users/Veltrin/Pictures/2024", delta: -1.2 * GB },
    ],
    added: ["Users/Veltrin/AppData/Local/Docker"],
    removed: [{ path: "Users/Veltrin/Downloads/Oude back-up", delta: 8.7 * GB }],
    filesDelta: -412,
  },
  {
    key: "demo-2",
    age: 36 * DAY_S + 5 * 3600,
    edits: [
      { path: "Users/Veltrin/Videos/Vakantie 2025", delta: 41.2 * GB },
      { path: "Program Files (x86)/Steam/steamapps", delta: 23 * GB },
      { path: "Users/Veltrin/Pictures/2025", delta: 9.4 * GB },
      { path: "Windows/WinSxS", delta: -2.2 * GB },
    ],
    added: ["Users/Veltrin/AppData/Local/Docker", "Users/Veltrin/Videos/Drone"],
    removed: [
      { path: "Users/Veltrin/Downloads/Oude back-up", delta: 8.7 * GB },
      { path: "Users/Veltrin/Games", delta: 12.3 * GB },
    ],
    filesDelta: -1650,
  },
];

/** Each live folder's path from the root (names joined by "/"; "" for the root), by id. */
export function folderPaths(nodes: readonly DemoNode[]): Map<number, string> {
  const paths = new Map<number, string>();
  const walk = (id: number, path: string) => {
    paths.set(id, path);
    for (const c of nodes[id].children) {
      const child = nodes[c];
      if (child.isDir && !child.removed) walk(c, path === "" ? child.name : `${path}/${child.name}`);
    }
  };
  if (nodes.length > 0) walk(0, "");
  return paths;
}

const parentOf = (path: string) => (path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "");

/** Lowers (or raises) a folder and each folder above it by `amount`. */
function shift(sizes: Map<string, number>, path: string, amount: number): void {
  for (let p: string | null = path; p !== null; p = p === "" ? null : parentOf(p)) {
    if (sizes.has(p)) sizes.set(p, Math.max(0, sizes.get(p)! - amount));
  }
}

/** The folder sizes the snapshot held, by path: the current tree with the snapshot's edits undone. */
function sizesThen(nodes: readonly DemoNode[], earlier: EarlierTree): Map<string, number> {
  const sizes = new Map<string, number>();
  for (const [id, path] of folderPaths(nodes)) sizes.set(path, nodes[id].size);
  for (const added of earlier.added) {
    const now = sizes.get(added);
    if (now === undefined) continue;
    shift(sizes, added, now);
    for (const path of [...sizes.keys()]) if (path === added || path.startsWith(added + "/")) sizes.delete(path);
  }
  for (const edit of earlier.edits) if (sizes.has(edit.path)) shift(sizes, edit.path, Math.round(edit.delta));
  for (const gone of earlier.removed) {
    if (!sizes.has(parentOf(gone.path))) continue;
    shift(sizes, parentOf(gone.path), -Math.round(gone.delta));
    sizes.set(gone.path, Math.round(gone.delta));
  }
  for (const [path, size] of sizes) if (path !== "" && size < DEMO_SNAPSHOT_THRESHOLD) sizes.delete(path);
  return sizes;
}

/** The earlier results of one tree, and the one chosen to compare with. */
export class DemoHistory {
  private baseline: Map<string, number> | null = null;
  private readonly rootFiles: number;
  /** Each snapshot's folder sizes, fixed from the tree as the scan found it. */
  private readonly then = new Map<string, Map<string, number>>();

  constructor(private readonly nodes: readonly DemoNode[]) {
    this.rootFiles = nodes[0]?.files ?? 0;
    if (nodes.length > 0) for (const earlier of EARLIER_TREES) this.then.set(earlier.key, sizesThen(nodes, earlier));
  }

  list(now = Date.now()): Snapshot[] {
    if (this.nodes.length === 0) return [];
    return EARLIER_TREES.map((earlier) => ({
      key: earlier.key,
      time: Math.floor(now / 1000) - earlier.age,
      size: this.then.get(earlier.key)!.get("") ?? 0,
      files: Math.max(0, this.rootFiles + earlier.filesDelta),
    }));
  }

  /** Makes `key` the baseline; null clears it. Throws notFound for an unknown key. */
  compare(key: string | null, now = Date.now()) {
    if (key === null) {
      this.baseline = null;
      return null;
    }
    const earlier = EARLIER_TREES.find((s) => s.key === key);
    const sizes = this.then.get(key);
    if (!earlier || !sizes) throw new Error(BRIDGE_ERRORS.notFound);
    this.baseline = sizes;
    return {
      key,
      time: Math.floor(now / 1000) - earlier.age,
      before: this.baseline.get("") ?? 0,
      size: this.nodes[0].size,
      threshold: DEMO_SNAPSHOT_THRESHOLD,
    };
  }

  clear(): void {
    this.baseline = null;
  }

  /** A folder the snapshot lacks grew past its threshold when it is that large now and the
   *  snapshot holds its parent (or its parent grew past it too); otherwise it may just have been small. */
  changes(ids: readonly number[]): SizeThen[] {
    const base = this.baseline;
    if (!base) return ids.map(() => null);
    const paths = folderPaths(this.nodes);
    const sizeOf = new Map<string, number>();
    for (const [id, path] of paths) sizeOf.set(path, this.nodes[id].size);
    const grewPast = (path: string): boolean => {
      for (let p = path; p !== ""; p = parentOf(p)) {
        if ((sizeOf.get(p) ?? 0) < DEMO_SNAPSHOT_THRESHOLD) return false;
        if (base.has(parentOf(p))) return true;
      }
      return false;
    };
    return ids.map((id) => {
      const path = paths.get(id);
      if (path === undefined) return null;
      const then = base.get(path);
      if (then !== undefined) return then;
      return path !== "" && grewPast(path) ? "past" : null;
    });
  }

  /** The folders that grew and shrank most. A folder whose change lies mostly (half or more) in
   *  one of its subfolders is left out, so a change deep down is listed once; inside a folder that
   *  grew past the threshold or is gone only the topmost one is listed. */
  growth(limit: number): Growth {
    const base = this.baseline;
    if (!base) throw new Error(BRIDGE_ERRORS.noComparison);
    const paths = folderPaths(this.nodes);
    const idOf = new Map<string, number>();
    for (const [id, path] of paths) idOf.set(path, id);
    const all: Change[] = [];
    const deltaOf = (path: string): number | null => {
      const id = idOf.get(path);
      const then = base.get(path);
      if (id === undefined) return then === undefined ? null : -then;
      if (then !== undefined) return this.nodes[id].size - then;
      return this.nodes[id].size >= DEMO_SNAPSHOT_THRESHOLD ? this.nodes[id].size : null;
    };
    const childPaths = new Map<string, string[]>();
    for (const path of new Set([...idOf.keys(), ...base.keys()])) {
      if (path === "") continue;
      const parent = parentOf(path);
      if (!childPaths.has(parent)) childPaths.set(parent, []);
      childPaths.get(parent)!.push(path);
    }
    const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);
    for (const path of new Set([...idOf.keys(), ...base.keys()])) {
      if (path === "") continue;
      const id = idOf.get(path);
      const then = base.get(path);
      const parent = parentOf(path);
      if (id !== undefined && then === undefined) {
        // Inside a folder that grew past the threshold, or still under it.
        if (!base.has(parent) || this.nodes[id].size < DEMO_SNAPSHOT_THRESHOLD) continue;
        all.push({ id, name: nameOf(path), path, size: this.nodes[id].size, before: 0, status: "past" });
        continue;
      }
      if (id === undefined) {
        if (!idOf.has(parent)) continue; // inside a gone folder
        all.push({ id: idOf.get(parent)!, name: nameOf(path), path, size: 0, before: then!, status: "gone" });
        continue;
      }
      const delta = this.nodes[id].size - then!;
      if (delta === 0) continue;
      const carried = (childPaths.get(path) ?? []).some((c) => {
        const d = deltaOf(c);
        return d !== null && Math.sign(d) === Math.sign(delta) && Math.abs(d) * 2 >= Math.abs(delta);
      });
      if (carried) continue;
      all.push({ id, name: nameOf(path), path, size: this.nodes[id].size, before: then!, status: delta > 0 ? "grown" : "shrunk" });
    }
    const change = (c: Change) => c.size - c.before;
    const cap = Math.max(0, Math.floor(limit));
    return {
      grew: all.filter((c) => change(c) > 0).sort((a, b) => change(b) - change(a)).slice(0, cap),
      shrank: all.filter((c) => change(c) < 0).sort((a, b) => change(a) - change(b)).slice(0, cap),
      threshold: DEMO_SNAPSHOT_THRESHOLD,
    };
  }
}
