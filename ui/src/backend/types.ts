// The page's view of the native side: records, scan callbacks and the Backend interface.
import type { CategoryKey } from "../utils/categories";
import type { PickRequest } from "./chooser";
import type { Platform } from "../utils/texts";

export type { CategoryKey };
/** Index of a node in the current tree; 0 is the scan root. */
export type NodeId = number;

export interface Drive {
  path: string;
  label: string;
  total: number;
  /** What the user can still write (df's Avail). */
  free: number;
  /** Space in use (df's Used): every block that is not free, so without the system's reserve. */
  used: number;
  /** Free space kept for the system, which the user cannot write (0 where there is none). */
  reserved: number;
  removable: boolean;
}

export interface Item {
  id: NodeId;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  category: CategoryKey;
  /** Seconds since 1970 (0 before). A folder's is the newest of the files below it (under a
   *  filter, of the matching ones), kept right through moves to the trash and undo; a folder that
   *  holds no file shows its own time. */
  modified: number;
  cloud: boolean;
  denied: boolean;
  hasChildren: boolean;
}

/** How a list of children is ordered (get_children's `sort`). Each key runs its own way unless
 *  `order` says otherwise, and the other way is exactly that order read backwards:
 *  - "size": largest first; equal sizes keep the tree's order (files before folders, then listing order)
 *  - "name": A to Z; ASCII letters without regard to case, runs of digits by value (file2 before
 *    file10), the raw bytes where that leaves two names equal
 *  - "files": most files first; equal counts by name
 *  - "modified": newest first; equal times by name
 *  Sizes, counts and times are those shown, so under a filter the matching ones. */
export type SortKey = "size" | "name" | "files" | "modified";
export type SortOrder = "asc" | "desc";

/** A filter over the whole tree (set_filter). Every part is optional; those given are combined
 *  with AND. A file matches when:
 *  - `name`: its name, or the name of any folder above it (not the scanned folder's own name,
 *    which is a path), matches. A pattern with `*`, `?` or `[` is a glob over the whole name;
 *    any other is a substring. Both ignore ASCII case. So "node_modules" takes every file below
 *    a node_modules folder, and "*.iso" every file ending in .iso.
 *  - `categories`: its category is one of them.
 *  - `minSize`: its size in the scan's measure (a hard-linked file's whole size) is at least this.
 *  - `modifiedAfter` / `modifiedBefore`: seconds since 1970; after is inclusive, before exclusive.
 *  While a filter is active every view answers for the matching files: a folder's size, files,
 *  totals, category and `modified` are those of the matching files below it, and folders and files
 *  without a match are left out of children, views and largest lists. A folder whose name matches
 *  but that holds no matching file is left out too.
 *  The filter belongs to the tree: a new scan or an opened saved scan starts unfiltered (the page
 *  sets its filter again); a move to the trash and its undo keep the filter's figures right.
 *  Refusals: badPattern (an unclosed `[`, or longer than 4096 bytes), patternNotUtf8,
 *  unknownCategory, badMinSize (negative or fractional), badDateRange (a time that is not whole
 *  seconds, or modifiedBefore at or below modifiedAfter). */
export interface FilterSpec {
  name?: string;
  categories?: CategoryKey[];
  minSize?: number;
  modifiedBefore?: number;
  modifiedAfter?: number;
}

export interface MatchCount {
  files: number;
  bytes: number;
}

/** set_filter's answer: whether a filter is now active (false when `spec` set nothing), the
 *  matching totals of the root and of the focus (null when no focus was given or it is unknown). */
export interface FilterResult {
  active: boolean;
  root: MatchCount;
  focus: MatchCount | null;
}

/** One entry of get_matching_files: a matching file, or a folder at or below a name match all of
 *  whose files match, taken whole. `path` is the full path as get_path gives it; `size` and
 *  `files` are the matching ones. */
export interface MatchingEntry {
  id: NodeId;
  path: string;
  size: number;
  files: number;
  isDir: boolean;
}

/** get_matching_files: the first `limit` entries (at most 10000, and fewer where their paths
 *  would pass 16 MiB together) depth first in size order, `entries` in all, and the focus's
 *  matching `files` and `bytes`. Without a filter every file matches. */
export interface MatchingFiles {
  items: MatchingEntry[];
  entries: number;
  files: number;
  bytes: number;
}

export type AgeBandKey = "thisMonth" | "thisYear" | "oneToTwoYears" | "twoToFiveYears" | "older";

/** get_ages: the focus's bytes and files (matching ones under a filter) by last modification, in
 *  this order of bands, all in UTC relative to `now`:
 *  - thisMonth: at or after the first of now's month (times in the future too)
 *  - thisYear: from January 1 of now's year up to this month
 *  - oneToTwoYears: from two years before now up to this year
 *  - twoToFiveYears: from five years before now up to two years before
 *  - older: before that
 *  "n years before now" is now's date with the year n lower (February 29 becomes February 28) at
 *  now's time of day. `bounds` are the lower bounds of the first four bands, in seconds. */
export interface Ages {
  bands: { band: AgeBandKey; bytes: number; files: number }[];
  bounds: number[];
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
  /** A tree read from a saved file: nothing in it can be moved, restored or shown on disk. */
  readOnly?: boolean;
  /** What the scan's exclusion rules left out (for a saved file: the entries it marks so); absent for a
   *  scan without rules. */
  excluded?: ScanExcluded;
}

/** A folder scanned again and put into the tree in its old place (refreshFolder). The tree is a
 *  new one, named by `scanId`: the folder keeps its id, the ids of the old tree up to it stay too,
 *  those below it (above `id`, below `end`) name nothing any more, and those from `end` on are now
 *  `shift` higher (lower, when it is negative). */
export interface RefreshResult {
  scanId: number;
  /** The tree whose ids `id`, `end` and `shift` speak of: the one the refresh was asked in, or the
   *  newer one a followed refresh made meanwhile. Absent from older hosts: the page's own. */
  from?: number;
  id: NodeId;
  end: NodeId;
  shift: number;
  /** The folder's figures afterwards, and the whole tree's. */
  size: number;
  files: number;
  rootSize: number;
  rootFiles: number;
}

/** What an id of the tree before a refresh names in the tree after it; null when nothing. */
export function idAfterRefresh(id: NodeId, r: RefreshResult): NodeId | null {
  if (id <= r.id) return id;
  if (id < r.end) return null;
  return id + r.shift;
}

/** Entries left out of a scan, counted as listed without descending into them. */
export interface ScanExcluded {
  entries: number;
  bytes: number;
  /** The globs in force; empty for a saved file. */
  patterns: string[];
  /** Whether folders tagged with CACHEDIR.TAG were left out. */
  caches: boolean;
}

/** What a scan leaves out: globs on names (or on paths below the scanned folder when they hold "/"),
 *  and folders tagged as caches. */
export interface Exclusions {
  patterns: string[];
  caches: boolean;
}

/** A kept earlier result of the same root and measure. `time` is in seconds since 1970 (UTC). */
export interface Snapshot {
  key: string;
  time: number;
  size: number;
  files: number;
}

/** The root's size then (`before`) and now, against the chosen snapshot, which kept only the
 *  folders of at least `threshold` bytes. */
export interface Comparison {
  key: string;
  time: number;
  before: number;
  size: number;
  threshold: number;
}

/** "past": the snapshot does not hold the folder although it would have, had the folder been as
 *  large then: it grew past the snapshot's threshold (from under it, or from nothing). A snapshot
 *  keeps no small folders, so it never shows that a folder is new. */
export type ChangeStatus = "past" | "grown" | "shrunk" | "gone";

/** What the compared snapshot knows of a folder: its size then, "past" when it grew past the
 *  snapshot's threshold since, null when it knows nothing (a file, or a folder small then and now). */
export type SizeThen = number | "past" | null;

/** One folder that changed since the compared snapshot. For a gone folder `id` is its nearest
 *  ancestor still in the tree; `path` is relative to the root, names joined by "/". */
export interface Change {
  id: NodeId;
  name: string;
  path: string;
  size: number;
  before: number;
  status: ChangeStatus;
}

export interface Growth {
  grew: Change[];
  shrank: Change[];
  /** The compared snapshot kept no folders under this many bytes (SNAPSHOT_THRESHOLD when absent). */
  threshold?: number;
}

/** The size under which a snapshot keeps no folders, unless it holds so many that it raises it. */
export const SNAPSHOT_THRESHOLD = 2 ** 20;

export interface ExportResult {
  path: string;
  bytes: number;
}

/** What `undoTrash` would put back: the number of items, the bytes they took, the first few
 *  items' names and when they were moved (seconds since 1970). */
export interface LastMove {
  items: number;
  bytes: number;
  names: string[];
  at: number;
}

export interface TrashResult {
  count: number;
  freed: number;
  skipped: string[];
  /** The moved items went to a trash on their own file system: their bytes stay on the disk until
   *  the trash is emptied. */
  staysOnDisk?: boolean;
}

/** What the trash holds on one drive (get_trash_usage), in disk usage; `complete` false when the
 *  trash was too large to measure in time and `bytes` is a lower bound. */
export interface TrashUsage {
  path: string;
  bytes: number;
  complete: boolean;
}

/** The account of a drive's used space (df's Used) for a scan of the drive's root:
 *  used = counted + (trash - trashCounted) + rest, exactly unless `clamped` (the rest came out below
 *  zero, through hard links or compression, and was set to 0). `denied` folders could not be read:
 *  what they hold is in the rest. `mounts` are other file systems below the root, with their own
 *  used space, not part of this drive's. `trashCounted` is the part of the trash inside the scanned
 *  tree, already in `counted`. With `measure` "apparent", `counted` is not disk usage. */
export interface DriveAccount {
  used: number;
  counted: number;
  measure: Measure;
  denied: number;
  mounts: { path: string; used: number }[];
  trash: number;
  trashCounted: number;
  trashComplete: boolean;
  rest: number;
  clamped: boolean;
}

/** Six byte totals in category order. */
export type CategoryTotals = [number, number, number, number, number, number];

/** A reveal that failed after its command had answered: neither the file manager nor the folder's
 *  default program showed the item. */
export interface RevealFailure {
  path: string;
  error: string;
}

/** Folders of the followed scan that changed on the disk ("folders-changed"). */
export interface FoldersChanged {
  scanId: number;
  paths: string[];
}

export interface FollowHandlers {
  onChanged: (change: FoldersChanged) => void;
  /** The system's limit of watched folders was reached while following the scan `scanId`. */
  onLimit: (scanId: number, limit: number) => void;
  /** A followed change was scanned again ("tree-refreshed"): applied as a refresh's own answer. */
  onRefreshed?: (result: RefreshResult) => void;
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
  /** The folder dialog; `request` carries the page's texts for it, and the page's own dialog for a host
   *  without one. */
  pickFolder(request?: PickRequest): Promise<string | null>;
  /** The folder the program was started on, to scan at once: answered once, then null. */
  startFolder?(): Promise<string | null>;
  /** Subscribes, then starts; resolves to the function that ends the subscriptions. Sizes are
   *  disk usage unless `measure` asks for the apparent size; `exclusions` leave entries out. */
  startScan(path: string, handlers: ScanHandlers, measure?: Measure, exclusions?: Exclusions): Promise<() => void>;
  cancelScan(): Promise<void>;
  /** Follows the shown scan's folder on the disk while `on` (the "follow changes" setting, only
   *  while results are shown); resolves to whether a watch runs. Absent where nothing is followed. */
  setFollowChanges?(on: boolean): Promise<boolean>;
  /** Subscribes to the followed scan's changed folders and to the watch limit's note; resolves to
   *  the function that ends the subscriptions. */
  onFollowEvents?(handlers: FollowHandlers): Promise<() => void>;
  view(id: NodeId, depth: number, minRatio: number): Promise<ViewNode>;
  /** A page of the node's children in `sort`'s order ("size", largest first, when left out). */
  children(id: NodeId, offset: number, limit: number, sort?: SortKey, order?: SortOrder): Promise<Item[]>;
  /** Sets the filter over the current tree (see FilterSpec); an empty spec clears it. Absent where
   *  the backend cannot filter. */
  setFilter?(spec: FilterSpec, focus?: NodeId): Promise<FilterResult>;
  clearFilter?(): Promise<void>;
  /** The matching entries below `id`, to put in the basket at once. */
  matchingFiles?(id: NodeId, limit: number): Promise<MatchingFiles>;
  /** The node's bytes by age; `now` in seconds, the host's clock when left out. */
  ages?(id: NodeId, now?: number): Promise<Ages>;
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
  /** Scans the folder `id` of the tree named by `scanId` again and puts what it finds into the tree
   *  in its place. Absent where the backend cannot. */
  refreshFolder?(id: NodeId, scanId: number): Promise<RefreshResult>;
  /** The move `undoTrash` would take back, or null: there is none once a scan, an opened scan or
   *  an undo has ended it. Absent where the backend cannot describe it. */
  lastMove?(): Promise<LastMove | null>;
  /** The trash on each drive; absent where the backend cannot measure it. */
  trashUsage?(): Promise<TrashUsage[]>;
  /** The account of the drive whose root the scan `scanId` is; null for a scan of a folder or a
   *  saved file. Absent where the backend cannot say. */
  driveAccount?(scanId: number): Promise<DriveAccount | null>;
  /** Shows the desktop's trash in the file manager. */
  openTrash?(): Promise<void>;
  openUrl(url: string): Promise<void>;
  /** Copies the full path to the clipboard and returns it. */
  copyPath(id: NodeId): Promise<string>;
  /** The kept snapshots of the current tree's root and measure, newest first. */
  listSnapshots(): Promise<Snapshot[]>;
  /** Makes the snapshot named by `key` the baseline of `changes` and `growth`; null clears it. */
  compareSnapshot(scanId: number, key: string | null): Promise<Comparison | null>;
  /** Parallel to `ids`: what the baseline knows of each folder's size then. */
  changes(ids: NodeId[]): Promise<SizeThen[]>;
  growth(limit: number): Promise<Growth>;
  /** Removes every kept snapshot; resolves to the number of files removed. */
  clearHistory(): Promise<number>;
  /** Writes the tree of `scanId` to the file `path`, which must not exist yet. */
  exportScan(path: string, scanId: number): Promise<ExportResult>;
  /** Reads a saved scan and makes it the current, read-only tree. */
  openScan(path: string, measure?: Measure): Promise<ScanDone>;
  /** The file dialog: a file to open, or a new file's name (with `suggestedName` offered); null when cancelled. */
  pickFile(mode: FileMode, suggestedName?: string, request?: PickRequest): Promise<string | null>;
  /** Where files are saved unless the user has picked a folder before: the user's documents folder
   *  (or home folder), or null. Absent where the backend cannot say. */
  documentsFolder?(): Promise<string | null>;
  /** The saved scan the program was started on, to open at once: answered once, then null. */
  startFile?(): Promise<string | null>;
}

export type FileMode = "open" | "save";

export const EMPTY_PROGRESS: ScanProgress = { files: 0, dirs: 0, bytes: 0, denied: 0, current: "" };

/** How the native command table names an argument's type; "?" marks one that may be left out. */
export type ArgType =
  | "u32"
  | "u64"
  | "number"
  | "string"
  | "string|null"
  | "boolean"
  | "u32[]"
  | "boolean?"
  | "u32?"
  | "number?"
  | "string?"
  | "string[]?";

/** Every command of the native command table with its arguments. bridgeCommands.json holds the
 *  table's own description and a test keeps the two the same; list_folders is sent by the host's
 *  browser-mode script, the others by nativeClient. */
export const BRIDGE_COMMANDS = {
  start_scan: { path: "string", apparent: "boolean?", exclude: "string[]?", excludeCaches: "boolean?" },
  cancel_scan: {},
  set_follow_changes: { on: "boolean" },
  get_view: { id: "u32", depth: "u32", minRatio: "number" },
  get_children: { id: "u32", offset: "u64", limit: "u64", sort: "string?", order: "string?" },
  get_crumbs: { id: "u32" },
  get_crumb_lists: { ids: "u32[]" },
  get_largest: { id: "u32", limit: "u64" },
  get_categories: { id: "u32" },
  get_path: { id: "u32" },
  refresh_folder: { id: "u32", scanId: "u64" },
  set_filter: {
    name: "string?",
    categories: "string[]?",
    minSize: "number?",
    modifiedBefore: "number?",
    modifiedAfter: "number?",
    focus: "u32?",
  },
  clear_filter: {},
  get_matching_files: { id: "u32", limit: "u64" },
  get_ages: { id: "u32", now: "number?" },
  trash_items: { ids: "u32[]", scanId: "u64" },
  undo_trash: {},
  get_last_move: {},
  list_snapshots: {},
  compare_snapshot: { scanId: "u64", key: "string|null" },
  get_changes: { ids: "u32[]" },
  get_growth: { limit: "u64" },
  clear_history: {},
  export_scan: { path: "string", scanId: "u64" },
  open_scan: { path: "string", apparent: "boolean?" },
  list_drives: {},
  list_folders: { path: "string", files: "boolean?" },
  get_documents_folder: {},
  reveal: { id: "u32" },
  get_trash_usage: {},
  get_drive_account: { scanId: "u64" },
  open_trash: {},
} as const satisfies Record<string, Record<string, ArgType>>;

/** Commands the host program answers itself, in front of the command table. */
export const HOST_COMMANDS = {
  get_start_folder: {},
  get_start_file: {},
} as const satisfies Record<string, Record<string, ArgType>>;

type ArgValue<T extends ArgType> = T extends "u32" | "u64" | "number" | "u32?" | "number?"
  ? number
  : T extends "string" | "string?"
    ? string
    : T extends "string|null"
      ? string | null
      : T extends "u32[]"
        ? number[]
        : T extends "string[]?"
          ? string[]
          : boolean;
type ArgsOf<S extends Record<string, ArgType>> = {
  [K in keyof S as S[K] extends `${string}?` ? never : K]: ArgValue<S[K]>;
} & {
  [K in keyof S as S[K] extends `${string}?` ? K : never]?: ArgValue<S[K]>;
};
type CommandSpecs = typeof BRIDGE_COMMANDS & typeof HOST_COMMANDS;

export type CommandName = keyof CommandSpecs;
/** The arguments each command takes, as the page sends them. */
export type CommandArgs = { [C in CommandName]: ArgsOf<CommandSpecs[C]> };
