// The Backend over the host's bridge object.
import type { HostBridge } from "./bridge";
import type { FolderEntry, FolderListing, ListFolders, PickRequest } from "./chooser";
import type {
  Exclusions,
  Backend,
  CategoryTotals,
  CommandArgs,
  CommandName,
  Crumb,
  Comparison,
  Drive,
  ExportResult,
  Growth,
  Ages,
  FilterResult,
  FoldersChanged,
  Item,
  LastMove,
  MatchingFiles,
  Measure,
  RefreshResult,
  RevealFailure,
  ScanDone,
  ScanProgress,
  SizeThen,
  Snapshot,
  TrashResult,
  TrashUsage,
  DriveAccount,
  ViewNode,
} from "./types";

/** Turns a rejection into an Error that carries the host's text. */
function failure(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(typeof reason === "string" ? reason : "bridge failure");
}

/** A finished tree as the page keeps it: disk usage unless named otherwise, writable unless named read-only. */
function doneRecord(done: ScanDone): ScanDone {
  return { ...done, measure: done.measure === "apparent" ? "apparent" : "disk", readOnly: done.readOnly === true };
}

/** start_scan's exclusion arguments, sent only when something is to be left out. */
function excludeArgs(exclusions?: Exclusions): { exclude?: string[]; excludeCaches?: boolean } {
  if (!exclusions) return {};
  return {
    ...(exclusions.patterns.length > 0 ? { exclude: [...exclusions.patterns] } : {}),
    ...(exclusions.caches ? { excludeCaches: true } : {}),
  };
}

/** The most ids one changes query may carry. */
export const CHANGES_BATCH = 1000;

/** What the page takes each command's answer to be; unknown where it checks the answer itself. */
interface KnownResults {
  list_drives: Drive[];
  get_view: ViewNode;
  get_children: Item[];
  get_crumbs: Crumb[];
  get_crumb_lists: Crumb[][];
  get_largest: Item[];
  get_categories: CategoryTotals;
  get_path: string;
  set_filter: FilterResult;
  get_matching_files: MatchingFiles;
  get_ages: Ages;
  trash_items: TrashResult;
  undo_trash: number;
  refresh_folder: RefreshResult;
  list_snapshots: Snapshot[] | null;
  compare_snapshot: Comparison | null;
  get_changes: unknown[] | null;
  get_growth: Growth;
  clear_history: { removed?: number } | null;
  export_scan: ExportResult;
  open_scan: ScanDone;
  get_drive_account: DriveAccount | null;
}
type Results = KnownResults & Record<Exclude<CommandName, keyof KnownResults>, unknown>;

/** A command's arguments: optional where it takes none that must be there. */
type ArgsParam<C extends CommandName> = {} extends CommandArgs[C] ? [args?: CommandArgs[C]] : [args: CommandArgs[C]];

export function createNativeBackend(host: HostBridge, clipboard: () => Clipboard | undefined = () => navigator.clipboard): Backend {
  // Every command goes through here, named and shaped as the native command table has it.
  async function call<C extends CommandName>(command: C, ...args: ArgsParam<C>): Promise<Results[C]> {
    try {
      return (await host.invoke(command, args[0])) as Results[C];
    } catch (reason) {
      throw failure(reason);
    }
  }

  /** The host's folders, for the page's own dialog: only well-formed entries pass. */
  const listFolders: ListFolders = async (path, files) => {
    const answer = (await call("list_folders", files ? { path, files: true } : { path })) as Partial<FolderListing> | null;
    const entries = (list: unknown): FolderEntry[] =>
      (Array.isArray(list) ? list : [])
        .filter((e): e is FolderEntry => typeof e?.name === "string" && e.name !== "")
        .map((e) => ({ name: e.name, link: e.link === true, exact: e.exact !== false }));
    return { path, folders: entries(answer?.folders), files: entries(answer?.files), more: answer?.more === true };
  };

  /** A dialog's answer: the host's chooser where it has one, else the page's own dialog. */
  async function pick(request: PickRequest | undefined, chooser: (() => Promise<unknown>) | undefined) {
    let chosen: unknown;
    try {
      if (host.dialogs !== "page" && chooser) chosen = await chooser();
      else if (request?.inPage) chosen = await request.inPage(listFolders);
      else throw new Error("no file dialog");
    } catch (reason) {
      throw failure(reason);
    }
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  }

  return {
    isDemo: false,
    platform: host.platform === "windows" ? "windows" : "linux",
    listDrives: () => call("list_drives"),
    pickFolder: (request) => pick(request, host.pickFolder && (() => host.pickFolder!(request?.texts))),
    async startFolder() {
      // A host without the command answers an error: no start folder then.
      const path = await call("get_start_folder").catch(() => null);
      return typeof path === "string" && path !== "" ? path : null;
    },
    async startScan(path, handlers, measure = "disk", exclusions) {
      // All three subscriptions must be in place before the scan starts, so no event is missed.
      const results = await Promise.allSettled([
        host.listen("scan-progress", (p) => handlers.onProgress(p as ScanProgress)),
        host.listen("scan-done", (p) => {
          // A host that does not name the measure counts disk usage.
          handlers.onDone(doneRecord(p as ScanDone));
        }),
        host.listen("scan-error", (p) => handlers.onError(typeof p === "string" ? p : String(p))),
      ]);
      const unlisteners = results.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
      const end = () => unlisteners.forEach((unlisten) => unlisten());
      const refused = results.find((r) => r.status === "rejected");
      if (refused) {
        end();
        throw failure((refused as PromiseRejectedResult).reason);
      }
      try {
        // A Windows listing gives each file's length only, so its scans count lengths and say so.
        const apparent = measure === "apparent" || host.platform === "windows";
        await call("start_scan", { path, apparent, ...excludeArgs(exclusions) });
      } catch (e) {
        end();
        throw e;
      }
      return end;
    },
    cancelScan: () => call("cancel_scan").then(() => undefined),
    setFollowChanges: async (on) => (await call("set_follow_changes", { on })) === true,
    async onFollowEvents(handlers) {
      const results = await Promise.allSettled([
        host.listen("folders-changed", (p) => {
          const change = (p ?? {}) as Partial<FoldersChanged>;
          const paths = Array.isArray(change.paths) ? change.paths.filter((x): x is string => typeof x === "string") : [];
          handlers.onChanged({ scanId: Number(change.scanId ?? 0), paths });
        }),
        host.listen("follow-limit", (p) => {
          const note = (p ?? {}) as { scanId?: unknown; limit?: unknown };
          handlers.onLimit(Number(note.scanId ?? 0), Number(note.limit ?? 0));
        }),
        host.listen("tree-refreshed", (p) => {
          const r = (p ?? {}) as Record<keyof RefreshResult, unknown>;
          const n = (key: keyof RefreshResult) => Number(r[key] ?? 0);
          handlers.onRefreshed?.({
            scanId: n("scanId"), from: n("from"), id: n("id"), end: n("end"), shift: n("shift"),
            size: n("size"), files: n("files"), rootSize: n("rootSize"), rootFiles: n("rootFiles"),
          });
        }),
      ]);
      const unlisteners = results.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
      const end = () => unlisteners.forEach((unlisten) => unlisten());
      const refused = results.find((r) => r.status === "rejected");
      if (refused) {
        end();
        throw failure((refused as PromiseRejectedResult).reason);
      }
      return end;
    },
    view: (id, depth, minRatio) => call("get_view", { id, depth, minRatio }),
    children: (id, offset, limit, sort, order) =>
      call("get_children", { id, offset, limit, ...(sort ? { sort } : {}), ...(order ? { order } : {}) }),
    setFilter: (spec, focus) => call("set_filter", { ...spec, ...(focus === undefined ? {} : { focus }) }),
    clearFilter: () => call("clear_filter").then(() => undefined),
    matchingFiles: (id, limit) => call("get_matching_files", { id, limit }),
    ages: (id, now) => call("get_ages", now === undefined ? { id } : { id, now }),
    crumbs: (id) => call("get_crumbs", { id }),
    crumbLists: (ids) => call("get_crumb_lists", { ids }),
    largest: (id, limit) => call("get_largest", { id, limit }),
    categories: (id) => call("get_categories", { id }),
    reveal: (id) => call("reveal", { id }).then(() => undefined),
    onRevealFailed: (handler) =>
      host
        .listen("reveal-failed", (p) => {
          const failure = (p ?? {}) as Partial<RevealFailure>;
          handler({ path: String(failure.path ?? ""), error: String(failure.error ?? "") });
        })
        .catch((reason: unknown) => Promise.reject(failure(reason))),
    trash: (ids, scanId) => call("trash_items", { ids, scanId }),
    undoTrash: () => call("undo_trash"),
    refreshFolder: (id, scanId) => call("refresh_folder", { id, scanId }),
    async lastMove() {
      const answer = (await call("get_last_move")) as Partial<LastMove> | null;
      if (!answer || typeof answer.items !== "number" || answer.items <= 0) return null;
      return {
        items: answer.items,
        bytes: typeof answer.bytes === "number" ? answer.bytes : 0,
        names: Array.isArray(answer.names) ? answer.names.filter((n): n is string => typeof n === "string") : [],
        at: typeof answer.at === "number" ? answer.at : 0,
      };
    },
    async trashUsage() {
      const list = await call("get_trash_usage");
      return Array.isArray(list) ? (list as TrashUsage[]) : [];
    },
    driveAccount: (scanId) => call("get_drive_account", { scanId }),
    openTrash: () => call("open_trash").then(() => undefined),
    openUrl: (url) => host.openUrl(url).catch((reason: unknown) => Promise.reject(failure(reason))),
    async copyPath(id) {
      const path = await call("get_path", { id });
      const board = clipboard();
      if (!board) throw new Error("no clipboard");
      await board.writeText(path);
      return path;
    },
    async listSnapshots() {
      const list = await call("list_snapshots", {});
      return Array.isArray(list) ? list : [];
    },
    compareSnapshot: (scanId, key) => call("compare_snapshot", { scanId, key }),
    async changes(ids) {
      // The native side takes a bounded number of ids per query.
      const out: SizeThen[] = [];
      for (let at = 0; at < ids.length; at += CHANGES_BATCH) {
        const part = ids.slice(at, at + CHANGES_BATCH);
        const answer = await call("get_changes", { ids: part });
        for (let i = 0; i < part.length; i++) {
          const then = answer?.[i];
          out.push(typeof then === "number" || then === "past" ? then : null);
        }
      }
      return out;
    },
    growth: (limit) => call("get_growth", { limit }),
    async clearHistory() {
      const answer = await call("clear_history", {});
      return typeof answer?.removed === "number" ? answer.removed : 0;
    },
    exportScan: (path, scanId) => call("export_scan", { path, scanId }),
    async openScan(path, measure: Measure = "disk") {
      const done = await call("open_scan", { path, apparent: measure === "apparent" });
      return { ...doneRecord(done), readOnly: true };
    },
    async pickFile(mode, suggestedName, request) {
      if (mode !== "open" && mode !== "save") throw new Error("mode must be open or save");
      const folder = mode === "save" ? request?.folder : undefined;
      const where: [folder?: string] = folder === undefined ? [] : [folder];
      return pick(request, host.pickFile && (() => host.pickFile!(mode, suggestedName, request?.texts, ...where)));
    },
    async documentsFolder() {
      const path = await call("get_documents_folder").catch(() => null);
      return typeof path === "string" && path !== "" ? path : null;
    },
    async startFile() {
      const path = await call("get_start_file").catch(() => null);
      return typeof path === "string" && path !== "" ? path : null;
    },
  };
}
