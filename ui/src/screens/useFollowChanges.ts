// While results are shown and the "follow changes" setting is on, the native side watches the
// scanned folder; the folders it reports changed are marked for a while, and a row is marked when
// its folder, or a folder below it, changed. The watch limit's note is kept until the next scan.
import { createContext, useCallback, useContext, useEffect, useRef, useState } from "react";
import type { Backend, FollowHandlers, RefreshResult } from "../backend/types";
import type { Platform } from "../utils/texts";

/** The setting, given by the shell, which keeps the settings. */
export const FollowChangesContext = createContext(false);

/** How long a changed folder stays marked. */
export const CHANGED_MARK_MS = 10_000;
/** The most folders marked at once; the oldest marks go first. */
export const MAX_MARKS = 500;

export interface FollowState {
  /** Whether the folder `path`, or a folder below it, changed within the last while. */
  isChanged: (path: string) => boolean;
  /** The system's limit of watched folders, once it was reached for this scan. */
  limit: number | null;
}

/** Whether `path` is `folder` or lies below it. */
export function within(path: string, folder: string, platform: Platform): boolean {
  if (path === folder) return true;
  const separators = platform === "windows" ? ["\\", "/"] : ["/"];
  if (!path.startsWith(folder)) return false;
  return separators.includes(folder.slice(-1)) || separators.includes(path.charAt(folder.length));
}

// The setting's calls go one after the other. Results that leave while the next ones come in
// (their exit still playing) must not end the newcomers' watch: following ends when the last
// results screen that asked for it has gone.
let calls: Promise<unknown> = Promise.resolve();
let holders = 0;
function send(backend: Backend, on: boolean) {
  calls = calls.then(() => backend.setFollowChanges?.(on)).catch(() => undefined);
}
function hold(backend: Backend): () => void {
  holders += 1;
  send(backend, true);
  return () => {
    holders -= 1;
    if (holders === 0) send(backend, false);
  };
}

/** What the refreshes of the scan tell the follow (useRefresh). */
export interface FollowRefreshes {
  /** Receives the followed changes scanned again on the native side. */
  onRefreshed: (result: RefreshResult) => void;
  /** Whether a scanId names a tree of this scan: a refresh makes a newer one, still followed. */
  ownTree: (id: number) => boolean;
}

/** `scanId` is the scan's own, which the watch and the marks go with. */
export function useFollowChanges(
  backend: Backend,
  scanId: number,
  platform: Platform,
  refreshes?: FollowRefreshes,
): FollowState {
  const on = useContext(FollowChangesContext);
  // Folder path -> when its mark ends (ms on the page's clock).
  const [marks, setMarks] = useState<ReadonlyMap<string, number>>(new Map());
  const [limit, setLimit] = useState<number | null>(null);
  const scan = useRef(scanId);
  scan.current = scanId;
  const refreshed = useRef(refreshes);
  refreshed.current = refreshes;
  const own = (id: number) => id === scan.current || refreshed.current?.ownTree(id) === true;

  useEffect(() => {
    setMarks(new Map());
    setLimit(null);
  }, [scanId]);

  useEffect(() => {
    if (!on || !backend.setFollowChanges) return;
    return hold(backend);
  }, [backend, on, scanId]);

  useEffect(() => {
    if (!on || !backend.onFollowEvents) return;
    let end: (() => void) | null = null;
    let live = true;
    const handlers: FollowHandlers = {
      onChanged: (change) => {
        if (!own(change.scanId) || change.paths.length === 0) return;
        const until = Date.now() + CHANGED_MARK_MS;
        setMarks((old) => {
          const next = new Map(old);
          for (const path of change.paths) {
            next.delete(path);
            next.set(path, until);
          }
          // A Map keeps its insertion order: the first keys are the oldest marks.
          for (const key of next.keys()) {
            if (next.size <= MAX_MARKS) break;
            next.delete(key);
          }
          return next;
        });
      },
      onLimit: (id, value) => {
        if (own(id)) setLimit(value);
      },
      // A tree made from this scan's, or from one of its refreshes still on its way; an earlier
      // scan's start lower.
      onRefreshed: (result) => {
        if ((result.from ?? 0) >= scan.current) refreshed.current?.onRefreshed(result);
      },
    };
    backend.onFollowEvents(handlers).then(
      (unlisten) => (live ? (end = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      end?.();
    };
  }, [backend, on]);

  // The marks end on time: one timer for the earliest.
  useEffect(() => {
    if (marks.size === 0) return;
    const first = Math.min(...marks.values());
    const timer = setTimeout(
      () => {
        const now = Date.now();
        setMarks((old) => new Map([...old].filter(([, until]) => until > now)));
      },
      Math.max(0, first - Date.now()),
    );
    return () => clearTimeout(timer);
  }, [marks]);

  const isChanged = useCallback(
    (path: string) => {
      for (const folder of marks.keys()) if (within(folder, path, platform)) return true;
      return false;
    },
    [marks, platform],
  );
  return { isChanged, limit: on ? limit : null };
}
