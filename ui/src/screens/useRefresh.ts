// Refreshing one folder of the results: a row's menu, the centre's button, and F5 or Ctrl+R for the
// focus scan it again. The screen stays and reloads its figures from the new tree; the basket keeps
// its entries under their new ids and lets go of those that lay inside the folder, with a note.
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
    setNewest({ of: l.ofScan, scanId: result.scanId });
    const dropped = l.screen.current.remapBasket((old) => idAfterRefresh(old, result));
    l.onTreeChanged();
    l.showToast(
      dropped > 0 ? l.tn("refreshDropped", dropped, { name: shown, n: dropped }) : l.tf("refreshDone", { name: shown }),
      dropped > 0 ? 8000 : 3000,
    );
  }, []);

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

  return { scanId, refresh: available ? refresh : undefined, busy };
}
