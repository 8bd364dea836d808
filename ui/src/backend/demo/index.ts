// The demo backend: answers every operation from the built-in sample drive, in an ordinary browser.
import type {
  Backend,
  CategoryTotals,
  Crumb,
  Drive,
  Exclusions,
  FilterSpec,
  Item,
  Measure,
  NodeId,
  ScanDone,
  ScanExcluded,
  ScanHandlers,
} from "../types";
import { BRIDGE_ERRORS } from "../errors";
import { patternProblem } from "../../utils/globs";
import { agesOf } from "./ages";
import { leaveOut } from "./exclude";
import { applyFilter, countOf, matchingOf, specIsEmpty, specProblem, type Filtered } from "./filter";
import { isSortKey, sortedIds } from "./order";
import { refreshDemo } from "./refresh";
import { DemoHistory } from "./history";
import { DEMO_DRIVES, SAMPLE_DRIVE, SYSTEM_DRIVE_OTHER_USE } from "./sampleDrive";
import { demoDriveAccount, demoTrashUsage } from "./driveAccount";
import {
  buildTree,
  detach,
  isAttached,
  isLive,
  pathOf,
  reattach,
  toItem,
  viewOf,
  type DemoNode,
} from "./tree";

export const SCAN_TICK_MS = 80;
export const SCAN_DURATION_MS = 2600;

/** The demo's lock rule: the system folders of C:\ only. */
export function isProtectedDemo(path: string): boolean {
  return /^c:\\(windows|program files|program files \(x86\)|programdata)$/i.test(path) || /^c:\\windows\\/i.test(path);
}

let sampleSize: number | undefined;
/** Size of the untouched sample tree (deterministic, so built once). */
function sampleTreeSize(): number {
  if (sampleSize === undefined) sampleSize = buildTree(SAMPLE_DRIVE)[0].size;
  return sampleSize;
}

/** Where the demo's file dialog "finds" a saved scan, and where it saves one. */
export const DEMO_SAVED_SCAN = "C:\\Users\\Veltrin\\Documents\\C-2026-11-30.json";
export const DEMO_SAVE_FOLDER = "C:\\Users\\Veltrin\\Documents";

/** About what the export format takes per node: its name, sizes, inode and brackets. */
const EXPORT_BYTES_PER_NODE = 96;

function openInNewTab(url: string): void {
  const opened = window.open(url, "_blank", "noopener,noreferrer");
  if (opened) opened.opener = null;
}

export function createDemoBackend(): Backend {
  let nodes: DemoNode[] = [];
  let lastTrash: number[] = [];
  /** What the move in `lastTrash` took: its bytes and when. */
  let lastFreed = 0;
  let lastAt = 0;
  /** Bytes moved to the Recycle Bin from the current tree and not put back: they stay on the drive. */
  let inTrash = 0;
  let measureNow: Measure = "disk";
  // Names the current tree like the native side does: it grows with every finished scan, 0 before any.
  let scanId = 0;
  let timer: ReturnType<typeof setInterval> | undefined;
  let readOnly = false;
  /** Refreshes so far: each one changes other files. */
  let refreshes = 0;
  let history = new DemoHistory([]);
  /** Files "written" by exportScan, which refuses to write one twice. */
  const exported = new Set<string>();

  // The active filter and, made when first asked for, the tree as it shows it.
  let filter: FilterSpec | null = null;
  let filtered: Filtered | null = null;
  /** The nodes the queries answer from: under a filter, only the matching ones. */
  const shown = (): DemoNode[] => {
    if (filter === null) return nodes;
    filtered ??= applyFilter(nodes, filter);
    return filtered.nodes;
  };
  /** Makes `tree` the current tree, with a fresh history, no move to undo and no filter. */
  const install = (tree: DemoNode[], fromFile: boolean) => {
    nodes = tree;
    filter = null;
    filtered = null;
    lastTrash = [];
    inTrash = 0;
    scanId++;
    readOnly = fromFile;
    history = new DemoHistory(fromFile ? [] : tree);
  };
  // What the last scan's exclusion rules left out; none for a tree read from a file.
  let excluded: ScanExcluded | undefined;
  const doneOf = (path: string, measure: Measure): ScanDone => ({
    rootId: 0,
    path,
    size: nodes[0].size,
    files: nodes[0].files,
    dirs: nodes.filter((n) => n.isDir).length,
    denied: readOnly ? 0 : 3,
    elapsedMs: readOnly ? 0 : SCAN_DURATION_MS,
    scanId,
    measure,
    readOnly,
    ...(excluded && !readOnly ? { excluded } : {}),
  });
  const checkScan = (forScan: number) => {
    if (scanId === 0) throw new Error(BRIDGE_ERRORS.noScan);
    if (forScan !== scanId) throw new Error(BRIDGE_ERRORS.staleScan);
  };

  const stopSimulation = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };

  const answer = <T>(value: T): Promise<T> => Promise.resolve(value);

  function simulate(path: string, handlers: ScanHandlers, measure: Measure, rules?: Exclusions): () => void {
    stopSimulation();
    const tree = buildTree(SAMPLE_DRIVE, measure);
    tree[0].name = path;
    const leftOut = rules && (rules.patterns.length > 0 || rules.caches) ? leaveOut(tree, rules.patterns) : undefined;
    const folders = tree.filter((n) => n.isDir);
    const root = tree[0];
    const start = Date.now();
    const handle = setInterval(() => {
      if (timer !== handle) return;
      const p = Math.min(1, (Date.now() - start) / SCAN_DURATION_MS);
      const e = 1 - (1 - p) ** 2;
      const at = Math.min(folders.length - 1, Math.floor(e * folders.length));
      handlers.onProgress({
        files: Math.round(root.files * e),
        dirs: Math.round(folders.length * e),
        bytes: Math.round(root.size * e),
        denied: 0,
        current: pathOf(tree, folders[at].id),
      });
      if (p >= 1) {
        stopSimulation();
        install(tree, false);
        measureNow = measure;
        excluded = leftOut && { ...leftOut, patterns: [...rules!.patterns], caches: rules!.caches };
        handlers.onDone(doneOf(path, measure));
      }
    }, SCAN_TICK_MS);
    timer = handle;
    return () => {
      if (timer === handle) stopSimulation();
    };
  }

  /** The crumbs from the root down to `id`; none for an id the tree does not have. */
  function crumbTrail(id: NodeId): Crumb[] {
    if (!Number.isInteger(id) || id < 0 || id >= nodes.length) return [];
    const path: Crumb[] = [];
    for (let n = id; n >= 0; n = nodes[n].parent) path.push({ id: n, name: nodes[n].name });
    return path.reverse();
  }

  return {
    isDemo: true,
    platform: "windows",
    listDrives(): Promise<Drive[]> {
      const systemFree = DEMO_DRIVES[0].total - sampleTreeSize() - SYSTEM_DRIVE_OTHER_USE;
      return answer(
        DEMO_DRIVES.map((d) => {
          const free = d.free ?? systemFree;
          const used = Math.max(0, d.total - free - d.reserved);
          return { path: d.path, label: d.label, total: d.total, free, used, reserved: d.reserved, removable: d.removable };
        }),
      );
    },
    pickFolder: () => answer("C:\\"),
    async startScan(path, handlers, measure = "disk", exclusions) {
      const bad = exclusions?.patterns.find((p) => patternProblem(p) !== null);
      if (bad !== undefined) throw new Error(`unclosed '[' in exclude pattern "${bad}"`);
      return simulate(path, handlers, measure, exclusions);
    },
    cancelScan() {
      stopSimulation();
      return answer(undefined);
    },
    // The demo's tree lies on no disk: the setting can be turned on, and nothing is followed.
    setFollowChanges: () => answer(false),
    onFollowEvents: () => answer(() => {}),
    view(id, depth, minRatio) {
      // Like the native side before its first scan: there is no tree to slice.
      if (nodes.length === 0) return Promise.reject(new Error(BRIDGE_ERRORS.noScan));
      const tree = shown();
      return answer(viewOf(tree, isLive(tree, id) ? id : 0, depth, minRatio));
    },
    children(id, offset, limit, sort = "size", order): Promise<Item[]> {
      if (!isSortKey(sort) || (order !== undefined && order !== "asc" && order !== "desc")) {
        return Promise.reject(new Error(BRIDGE_ERRORS.unknownSort));
      }
      const tree = shown();
      if (!isLive(tree, id)) return answer([]);
      const from = Math.max(0, Math.floor(offset));
      const ids = sort === "size" && order === undefined ? tree[id].children : sortedIds(tree, tree[id].children, sort, order);
      return answer(ids.slice(from, from + Math.max(0, Math.floor(limit))).map((c) => toItem(tree[c])));
    },
    async setFilter(spec, focus) {
      if (scanId === 0) throw new Error(BRIDGE_ERRORS.noScan);
      const problem = specProblem(spec);
      if (problem !== null) throw new Error(problem);
      filter = specIsEmpty(spec) ? null : { ...spec };
      filtered = null;
      const tree = shown();
      const known = focus !== undefined && isAttached(nodes, focus);
      return { active: filter !== null, root: countOf(tree[0]), focus: known ? countOf(tree[focus]) : null };
    },
    async clearFilter() {
      filter = null;
      filtered = null;
    },
    async matchingFiles(id, limit) {
      const tree = shown();
      if (!isLive(tree, id)) throw new Error(BRIDGE_ERRORS.unknown);
      return matchingOf(tree, filter === null ? null : filtered, id, limit);
    },
    async ages(id, now = Math.floor(Date.now() / 1000)) {
      const tree = shown();
      if (!isLive(tree, id)) throw new Error(BRIDGE_ERRORS.unknown);
      return agesOf(tree, id, now);
    },
    crumbs(id): Promise<Crumb[]> {
      return answer(crumbTrail(id));
    },
    crumbLists(ids): Promise<Crumb[][]> {
      return answer(ids.map(crumbTrail));
    },
    largest(id, limit): Promise<Item[]> {
      const nodes = shown();
      if (!isLive(nodes, id)) return answer([]);
      const found: DemoNode[] = [];
      const walk = (n: DemoNode) => {
        for (const c of n.children) {
          const child = nodes[c];
          if (child.removed) continue;
          if (child.isDir) walk(child);
          else found.push(child);
        }
      };
      const start = nodes[id];
      if (start.isDir) walk(start);
      found.sort((a, b) => b.size - a.size);
      return answer(found.slice(0, Math.max(0, Math.floor(limit))).map(toItem));
    },
    categories(id): Promise<CategoryTotals> {
      const nodes = shown();
      return answer(isLive(nodes, id) ? ([...nodes[id].cats] as CategoryTotals) : [0, 0, 0, 0, 0, 0]);
    },
    reveal: () => (readOnly ? Promise.reject(new Error(BRIDGE_ERRORS.readOnlyScan)) : answer(undefined)),
    openUrl(url) {
      openInNewTab(url);
      return answer(undefined);
    },
    async copyPath(id) {
      if (!Number.isInteger(id) || id < 0 || id >= nodes.length) throw new Error(BRIDGE_ERRORS.unknown);
      const path = pathOf(nodes, id);
      try {
        await navigator.clipboard?.writeText(path);
      } catch {
        // The demo copies where it can; a refused clipboard is no failure here.
      }
      return path;
    },
    trash(ids, forScan) {
      // Ids name nodes of one tree only: a request for an earlier tree moves nothing.
      if (scanId === 0) return Promise.reject(new Error(BRIDGE_ERRORS.noScan));
      if (forScan !== scanId) return Promise.reject(new Error(BRIDGE_ERRORS.staleScan));
      if (readOnly) return Promise.reject(new Error(BRIDGE_ERRORS.readOnlyScan));
      let freed = 0;
      const moved: number[] = [];
      const skipped: string[] = [];
      for (const id of ids) {
        // Not live, the root, or already gone with a folder above it: passed over.
        if (id === 0 || !isAttached(nodes, id)) continue;
        const path = pathOf(nodes, id);
        if (isProtectedDemo(path)) {
          skipped.push(path);
          continue;
        }
        freed += nodes[id].size;
        detach(nodes, id);
        moved.push(id);
      }
      lastTrash = moved;
      filtered = null;
      lastFreed = freed;
      inTrash += freed;
      lastAt = Math.floor(Date.now() / 1000);
      return answer({ count: moved.length, freed, skipped, staysOnDisk: moved.length > 0 });
    },
    undoTrash() {
      if (readOnly) return Promise.reject(new Error(BRIDGE_ERRORS.readOnlyScan));
      const restored = lastTrash;
      lastTrash = [];
      if (restored.length > 0) inTrash = Math.max(0, inTrash - lastFreed);
      for (const id of restored) reattach(nodes, id);
      filtered = null;
      return answer(restored.length);
    },
    async refreshFolder(id, forScan) {
      checkScan(forScan);
      if (readOnly) throw new Error(BRIDGE_ERRORS.readOnlyScan);
      if (!Number.isInteger(id) || id < 0 || id >= nodes.length) throw new Error(BRIDGE_ERRORS.unknown);
      if (!nodes[id].isDir) throw new Error(BRIDGE_ERRORS.notFolder);
      if (!isAttached(nodes, id)) throw new Error(BRIDGE_ERRORS.notFound);
      // The demo's nodes keep their ids: nothing after the folder moves.
      const { end } = refreshDemo(nodes, id, refreshes++);
      filtered = null;
      scanId++;
      const n = nodes[id];
      return { scanId, id, end, shift: 0, size: n.size, files: n.files, rootSize: nodes[0].size, rootFiles: nodes[0].files };
    },
    lastMove: () =>
      answer(
        lastTrash.length === 0
          ? null
          : { items: lastTrash.length, bytes: lastFreed, names: lastTrash.slice(0, 3).map((id) => nodes[id].name), at: lastAt },
      ),
    trashUsage: () => answer(demoTrashUsage(inTrash, nodes[0]?.name ?? "C:\\")),
    async driveAccount(forScan) {
      checkScan(forScan);
      if (readOnly) return null;
      return demoDriveAccount({
        root: nodes[0].name,
        measure: measureNow,
        counted: nodes[0].size,
        sampleSize: sampleTreeSize(),
        denied: 3,
        moved: inTrash,
      });
    },
    openTrash: () => answer(undefined),
    listSnapshots: () => answer(history.list()),
    async compareSnapshot(forScan, key) {
      checkScan(forScan);
      return history.compare(key);
    },
    changes: async (ids) => history.changes(ids),
    growth: async (limit) => history.growth(limit),
    clearHistory() {
      const removed = history.list().length;
      history = new DemoHistory([]);
      return answer(removed);
    },
    async exportScan(path, forScan) {
      checkScan(forScan);
      if (exported.has(path)) throw new Error(BRIDGE_ERRORS.exists);
      exported.add(path);
      return { path, bytes: nodes.filter((n) => !n.removed).length * EXPORT_BYTES_PER_NODE };
    },
    async openScan(path, measure = "disk") {
      // Any .json file "holds" the sample tree as it was saved; anything else is no export.
      if (!/\.json$/i.test(path)) throw new Error("import:expected_number_or_folder:1:1");
      stopSimulation();
      const tree = buildTree(SAMPLE_DRIVE, measure);
      install(tree, true);
      return doneOf(tree[0].name, measure);
    },
    pickFile: (mode, suggestedName, request) =>
      answer(mode === "open" ? DEMO_SAVED_SCAN : `${request?.folder ?? DEMO_SAVE_FOLDER}\\${suggestedName ?? "scan.json"}`),
    documentsFolder: () => answer(DEMO_SAVE_FOLDER),
  };
}
