// Refreshing one folder of the results: a row's menu, the centre's button, and F5 or Ctrl+R for the
// focus scan it again. The screen stays and reloads its figures from the new tree; the basket keeps
// its entries under their new ids and lets go of those that lay inside the folder, with a note.
// Followed changes scanned again on the native side arrive the same way, and every answer lands in
// the order its tree was made.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { BRIDGE_ERRORS } from "../backend/errors";
import { idAfterRefresh, type Backend, type NodeId, type RefreshResult } from "../backend/types";
import type { ShowToast } from "../hooks/useToast";
import { useT } from "../utils/i18n";
import { isTypingTarget } from "../utils/typing";
import { visibleName } from "../utils/visibleName";

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"], dialog[open]') !== null;

/** True for the keys that refresh the focus: F5, and Ctrl+R (Cmd+R on a Mac keyboard). */
export function isRefreshKey(e: KeyboardEvent): boolean {
  if (e.altKey) return false;
  if (e.key === "F5") return !e.ctrlKey && !e.metaKey && !e.shiftKey;
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === "r";
}

/** What the screen knows by the time it has rendered, read when a key or an answer arrives. */
export interface RefreshScreen {
  focusId: NodeId;
  focusName: string;
  /** Keys stand back while the basket's drawer is open. */
  drawerOpen: boolean;
  /** Moves the basket's ids to the new tree; answers how many entries it let go (useCleanup). */
  remapBasket: (remap: (id: NodeId) => NodeId | null) => number;
}

export const NO_SCREEN: RefreshScreen = { focusId: 0, focusName: "", drawerOpen: false, remapBasket: () => 0 };

export interface RefreshOptions {
  backend: Backend;
  /** The result's own scanId; each refresh makes a newer one. */
  scanId: number;
  readOnly: boolean;
  /** False once the screen has gone. */
  alive: RefObject<boolean>;
  screen: RefObject<RefreshScreen>;
  /** The tree changed: the screen reloads its figures. */
  onTreeChanged: () => void;
  showToast: ShowToast;
}

/** An answer waiting for the one before it, and what to do once it has landed. */
interface Waiting {
  result: RefreshResult;
  done?: (dropped: number) => void;
}

/** Answers that came before the one they follow wait at most this many; more means one was lost. */
export const MAX_WAITING = 8;

export function useRefresh(o: RefreshOptions) {
  const { tf, tn } = useT();
  const [newest, setNewest] = useState<{ of: number; scanId: number } | null>(null);
  // A new scan brings its own scanId, which counts from then on.
  const scanId = newest !== null && newest.of === o.scanId ? newest.scanId : o.scanId;
  const [busy, setBusy] = useState<NodeId | null>(null);
  const running = useRef(false);
  const available = !o.readOnly && o.backend.refreshFolder !== undefined;
  const live = useRef({ ...o, scanId, ofScan: o.scanId, available, tf, tn });
  live.current = { ...o, scanId, ofScan: o.scanId, available, tf, tn };
  // The tree the basket's ids belong to now, ahead of the render, and the answers waiting for
  // the one before them (by the tree they start from).
  const applied = useRef({ of: o.scanId, scanId: o.scanId });
  const waiting = useRef(new Map<number, Waiting>());
  // Every tree of this scan heard of so far: the scan's own and those its refreshes made.
  const trees = useRef(new Set<number>());
  if (applied.current.of !== o.scanId) {
    applied.current = { of: o.scanId, scanId: o.scanId };
    waiting.current.clear();
    trees.current.clear();
  }
  /** Whether `id` names a tree of the scan shown: its own, or one of its refreshes. */
  const ownTree = useCallback((id: number) => id === applied.current.of || trees.current.has(id), []);

  /** Moves the basket and the screen to the answer's tree, in the order the trees were made; an
   *  answer without the tree it starts from (an older host's) follows the one shown. */
  const land = useCallback((result: RefreshResult, done?: (dropped: number) => void) => {
    const l = live.current;
    const at = applied.current;
    if (at.of !== l.ofScan) return;
    const from = result.from ?? at.scanId;
    trees.current.add(result.scanId);
    if (result.from !== undefined && (result.scanId <= at.scanId || from < at.scanId)) return;
    if (from > at.scanId) {
      waiting.current.set(from, { result, done });
      if (waiting.current.size <= MAX_WAITING) return;
      // An answer in between never came: the newest tree is taken, and the basket's ids, which
      // cannot be carried over to it, are let go.
      const last = [...waiting.current.values()].reduce((x, y) => (y.result.scanId > x.result.scanId ? y : x));
      waiting.current.clear();
      at.scanId = last.result.scanId;
      setNewest({ of: at.of, scanId: at.scanId });
      const dropped = l.screen.current.remapBasket(() => null);
      l.onTreeChanged();
      last.done?.(dropped);
      return;
    }
    const finished: Array<() => void> = [];
    for (let next: Waiting | undefined = { result, done }; next; ) {
      const r = next.result;
      const dropped = l.screen.current.remapBasket((old) => idAfterRefresh(old, r));
      const after = next.done;
      if (after) finished.push(() => after(dropped));
      at.scanId = r.scanId;
      next = waiting.current.get(at.scanId);
      waiting.current.delete(at.scanId);
    }
    setNewest({ of: at.of, scanId: at.scanId });
    l.onTreeChanged();
    finished.forEach((f) => f());
  }, []);

  /** A followed change scanned again on the native side: applied as a refresh's answer, with the
   *  note when the basket let entries go. */
  const followed = useCallback(
    (result: RefreshResult) => {
      land(result, (dropped) => {
        const l = live.current;
        if (dropped === 0 || !l.alive.current) return;
        void l.backend.crumbs(result.id).then(
          (crumbs) => {
            if (!l.alive.current) return;
            const name = visibleName(crumbs.length > 0 ? crumbs[crumbs.length - 1].name : "");
            l.showToast(l.tn("refreshDropped", dropped, { name, n: dropped }), 8000);
          },
          () => {},
        );
      });
    },
    [land],
  );

  const refresh = useCallback(async (id: NodeId, name: string) => {
    const l = live.current;
    if (!l.available || running.current || !l.backend.refreshFolder) return;
    const shown = visibleName(name);
    running.current = true;
    setBusy(id);
    let result: RefreshResult;
    try {
      result = await l.backend.refreshFolder(id, l.scanId);
    } catch (reason) {
      const error = reason instanceof Error ? reason.message : String(reason);
      if (!l.alive.current) return;
      const text =
        error === BRIDGE_ERRORS.notFound
          ? l.tf("refreshGone", { name: shown })
          : error === BRIDGE_ERRORS.noAccess
            ? l.tf("refreshNoAccess", { name: shown })
            : l.tf("refreshFailed", { error });
      // A newer scan or refresh took over: that one answers for itself.
      if (error !== BRIDGE_ERRORS.cancelled) l.showToast(text, 5000);
      return;
    } finally {
      running.current = false;
      if (l.alive.current) setBusy(null);
    }
    if (!l.alive.current) return;
    land(result, (dropped) => {
      if (!l.alive.current) return;
      l.showToast(
        dropped > 0 ? l.tn("refreshDropped", dropped, { name: shown, n: dropped }) : l.tf("refreshDone", { name: shown }),
        dropped > 0 ? 8000 : 3000,
      );
    });
  }, [land]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isRefreshKey(e) || e.defaultPrevented) return;
      // Never the page's own reload: it would lose the results.
      e.preventDefault();
      const s = live.current.screen.current;
      if (dialogOpen() || isTypingTarget(e.target) || s.drawerOpen) return;
      void refresh(s.focusId, s.focusName);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [refresh]);

  return { scanId, refresh: available ? refresh : undefined, busy, followed, ownTree };
}
