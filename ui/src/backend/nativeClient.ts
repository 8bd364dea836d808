// The Backend over the host's bridge object.
import type { HostBridge } from "./bridge";
import type {
  Backend,
  CategoryTotals,
  Crumb,
  Drive,
  Item,
  RevealFailure,
  ScanDone,
  ScanProgress,
  TrashResult,
  ViewNode,
} from "./types";

/** Turns a rejection into an Error that carries the host's text. */
function failure(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(typeof reason === "string" ? reason : "bridge failure");
}

export function createNativeBackend(host: HostBridge, clipboard: () => Clipboard | undefined = () => navigator.clipboard): Backend {
  async function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    try {
      return (await host.invoke(command, args)) as T;
    } catch (reason) {
      throw failure(reason);
    }
  }

  return {
    isDemo: false,
    platform: host.platform === "windows" ? "windows" : "linux",
    listDrives: () => call<Drive[]>("list_drives"),
    async pickFolder() {
      const chosen = await host.pickFolder();
      return typeof chosen === "string" && chosen !== "" ? chosen : null;
    },
    async startFolder() {
      // A host without the command answers an error: no start folder then.
      const path = await call<unknown>("get_start_folder").catch(() => null);
      return typeof path === "string" && path !== "" ? path : null;
    },
    async startScan(path, handlers, measure = "disk") {
      // All three subscriptions must be in place before the scan starts, so no event is missed.
      const results = await Promise.allSettled([
        host.listen("scan-progress", (p) => handlers.onProgress(p as ScanProgress)),
        host.listen("scan-done", (p) => {
          const done = p as ScanDone;
          // A host that does not name the measure counts disk usage.
          handlers.onDone(done.measure === "apparent" ? done : { ...done, measure: "disk" });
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
        await call<unknown>("start_scan", { path, apparent: measure === "apparent" });
      } catch (e) {
        end();
        throw e;
      }
      return end;
    },
    cancelScan: () => call<unknown>("cancel_scan").then(() => undefined),
    view: (id, depth, minRatio) => call<ViewNode>("get_view", { id, depth, minRatio }),
    children: (id, offset, limit) => call<Item[]>("get_children", { id, offset, limit }),
    crumbs: (id) => call<Crumb[]>("get_crumbs", { id }),
    crumbLists: (ids) => call<Crumb[][]>("get_crumb_lists", { ids }),
    largest: (id, limit) => call<Item[]>("get_largest", { id, limit }),
    categories: (id) => call<CategoryTotals>("get_categories", { id }),
    reveal: (id) => call<unknown>("reveal", { id }).then(() => undefined),
    onRevealFailed: (handler) =>
      host
        .listen("reveal-failed", (p) => {
          const failure = (p ?? {}) as Partial<RevealFailure>;
          handler({ path: String(failure.path ?? ""), error: String(failure.error ?? "") });
        })
        .catch((reason: unknown) => Promise.reject(failure(reason))),
    trash: (ids, scanId) => call<TrashResult>("trash_items", { ids, scanId }),
    undoTrash: () => call<number>("undo_trash"),
    openUrl: (url) => host.openUrl(url).catch((reason: unknown) => Promise.reject(failure(reason))),
    async copyPath(id) {
      const path = await call<string>("get_path", { id });
      const board = clipboard();
      if (!board) throw new Error("no clipboard");
      await board.writeText(path);
      return path;
    },
  };
}
