// The page's view of the native side: records, scan callbacks and the Backend interface.
import type { CategoryKey } from "../utils/categories";
import type { Platform } from "../utils/texts";

export type { CategoryKey };
/** Index of a node in the current tree; 0 is the scan root. */
export type NodeId = number;

export interface Drive {
  path: string;
  label: string;
  total: number;
  free: number;
  removable: boolean;
}

export interface Item {
  id: NodeId;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  category: CategoryKey;
  modified: number;
  cloud: boolean;
  denied: boolean;
  hasChildren: boolean;
}

export interface ViewNode extends Item {
  children: ViewNode[];
  restSize: number;
  restCount: number;
}

export interface Crumb {
  id: NodeId;
  name: string;
}

export interface ScanProgress {
  files: number;
  dirs: number;
  bytes: number;
  denied: number;
  current: string;
}

/** How a scan measures sizes: what files take on disk, or their length. */
export type Measure = "disk" | "apparent";
export const MEASURES: readonly Measure[] = ["disk", "apparent"];

export interface ScanDone {
  rootId: NodeId;
  path: string;
  size: number;
  files: number;
  dirs: number;
  denied: number;
  elapsedMs: number;
  /** Names the tree this scan installed; node ids are valid for that tree only. */
  scanId: number;
  /** The measure of every size of this scan's tree. */
  measure: Measure;
}

export interface TrashResult {
  count: number;
  freed: number;
  skipped: string[];
}

/** Six byte totals in category order. */
export type CategoryTotals = [number, number, number, number, number, number];

/** A reveal that failed after its command had answered: neither the file manager nor the folder's
 *  default program showed the item. */
export interface RevealFailure {
  path: string;
  error: string;
}

export interface ScanHandlers {
  onProgress: (progress: ScanProgress) => void;
  onDone: (done: ScanDone) => void;
  /** Receives the scan-error code: "notFound" when the path does not exist, "tooMany" when the
   *  folder holds more entries than one scan can count. */
  onError: (code: string) => void;
}

export interface Backend {
  readonly isDemo: boolean;
  /** Which platform's paths, lock rules and wording apply. */
  readonly platform: Platform;
  listDrives(): Promise<Drive[]>;
  pickFolder(): Promise<string | null>;
  /** The folder the program was started on, to scan at once: answered once, then null. */
  startFolder?(): Promise<string | null>;
  /** Subscribes, then starts; resolves to the function that ends the subscriptions. Sizes are
   *  disk usage unless `measure` asks for the apparent size. */
  startScan(path: string, handlers: ScanHandlers, measure?: Measure): Promise<() => void>;
  cancelScan(): Promise<void>;
  view(id: NodeId, depth: number, minRatio: number): Promise<ViewNode>;
  children(id: NodeId, offset: number, limit: number): Promise<Item[]>;
  crumbs(id: NodeId): Promise<Crumb[]>;
  /** The crumbs of each of `ids` (at most 1000), in one answer parallel to `ids`; absent where the
   *  backend can only answer one node at a time. */
  crumbLists?(ids: NodeId[]): Promise<Crumb[][]>;
  largest(id: NodeId, limit: number): Promise<Item[]>;
  categories(id: NodeId): Promise<CategoryTotals>;
  reveal(id: NodeId): Promise<void>;
  /** Subscribes to reveals that fail after `reveal` has resolved; resolves to the function that ends
   *  the subscription. Absent where every reveal answers its own outcome. */
  onRevealFailed?(handler: (failure: RevealFailure) => void): Promise<() => void>;
  /** Moves the items of the tree named by `scanId`; refused, moving nothing, when that tree is no
   *  longer the current one. */
  trash(ids: NodeId[], scanId: number): Promise<TrashResult>;
  /** Number of items restored. */
  undoTrash(): Promise<number>;
  openUrl(url: string): Promise<void>;
  /** Copies the full path to the clipboard and returns it. */
  copyPath(id: NodeId): Promise<string>;
}

export const EMPTY_PROGRESS: ScanProgress = { files: 0, dirs: 0, bytes: 0, denied: 0, current: "" };
