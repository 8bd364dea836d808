// The results screen's cleanup basket: its entries, the drawer, the move to the trash with its
// undo, and the freed banner in the chart's centre.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Backend, Crumb, Item, NodeId, TrashResult } from "../backend/types";
import type { ShowToast } from "../hooks/useToast";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import type { CleanupEntry } from "./CleanupDrawer";

/** The freed banner's timer, and the age a banner must have for that timer to remove it. */
export const BANNER_MS = 4000;
export const BANNER_MIN_AGE_MS = 3900;

export interface Banner {
  bytes: number;
  at: number;
}

export interface CleanupOptions {
  backend: Backend;
  /** The result's scanId: the ids in the basket belong to that tree only. */
  scanId: number;
  showToast: ShowToast;
  /** False once the screen has gone. */
  alive: RefObject<boolean>;
  crumbs: RefObject<Crumb[]>;
  /** Leads the screen to a folder that is still in the tree. */
  zoomTo: (id: NodeId) => void;
  clearHover: () => void;
  /** The tree changed: the screen reloads its figures. */
  onTreeChanged: () => void;
}

export function useCleanup({ backend, scanId, showToast, alive, crumbs, zoomTo, clearHover, onTreeChanged }: CleanupOptions) {
  const { t, tf, tn, language, units } = useT();
  const [basket, setBasket] = useState<ReadonlyMap<NodeId, CleanupEntry>>(() => new Map());
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [moving, setMoving] = useState(false);
  const [banner, setBanner] = useState<Banner | null>(null);
  const movingRef = useRef(false);
  const bannerRef = useRef<Banner | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const basketButton = useRef<HTMLSpanElement>(null);
  const wasOpen = useRef(false);

  // Focus returns to the basket button when the drawer it opened closes around the focus.
  useEffect(() => {
    if (wasOpen.current && !drawerOpen) {
      const active = document.activeElement;
      const lost = !active || active === document.body || !active.isConnected;
      if (lost || active.closest('[role="complementary"]')) basketButton.current?.querySelector("button")?.focus();
    }
    wasOpen.current = drawerOpen;
  }, [drawerOpen]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const id of pending) clearTimeout(id);
      pending.clear();
    };
  }, []);

  const later = useCallback((ms: number, fn: () => void) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      fn();
    }, ms);
    timers.current.add(id);
  }, []);

  const toggleCleanup = useCallback((item: Item, path: string) => {
    setBasket((prev) => {
      const next = new Map(prev);
      if (next.has(item.id)) next.delete(item.id);
      else next.set(item.id, { item, path });
      return next;
    });
  }, []);

  /** Puts every one of `entries` in the basket in one change; those already there stay. */
  const addToBasket = useCallback((entries: readonly CleanupEntry[]) => {
    setBasket((prev) => {
      const next = new Map(prev);
      for (const e of entries) if (!next.has(e.item.id)) next.set(e.item.id, e);
      return next;
    });
  }, []);

  /** The tree changed under the basket's ids: each entry takes the id `remap` gives it, and those it
   *  gives none are taken out. Answers how many were. */
  const basketNow = useRef(basket);
  basketNow.current = basket;
  const remapBasket = useCallback((remap: (id: NodeId) => NodeId | null): number => {
    const next = new Map<NodeId, CleanupEntry>();
    let dropped = 0;
    for (const e of basketNow.current.values()) {
      const id = remap(e.item.id);
      if (id === null) dropped++;
      else next.set(id, id === e.item.id ? e : { ...e, item: { ...e.item, id } });
    }
    basketNow.current = next;
    setBasket(next);
    return dropped;
  }, []);

  const removeFromBasket = useCallback((id: NodeId) => {
    setBasket((prev) => {
      const next = new Map(prev);
      next.delete(id);
      return next;
    });
  }, []);

  const showBanner = (bytes: number) => {
    const b = { bytes, at: Date.now() };
    bannerRef.current = b;
    setBanner(b);
    later(BANNER_MS, () => {
      const shown = bannerRef.current;
      if (shown && Date.now() - shown.at >= BANNER_MIN_AGE_MS) {
        bannerRef.current = null;
        setBanner(null);
      }
    });
  };

  const undo = async () => {
    let restored: number;
    try {
      restored = await backend.undoTrash();
    } catch {
      showToast(t("undoFailed"), 5000);
      return;
    }
    if (alive.current) {
      bannerRef.current = null;
      setBanner(null);
      onTreeChanged();
    }
    showToast(tn("undoDone", restored, { n: restored }));
  };

  const showTrash = async () => {
    try {
      await backend.openTrash?.();
    } catch {
      showToast(t("openTrashFailed"), 5000);
    }
  };

  const runCleanup = async () => {
    // One move at a time: a second confirmation while the first is under way is ignored.
    if (movingRef.current) return;
    const entries = [...basket.values()];
    if (entries.length === 0) return;
    movingRef.current = true;
    setMoving(true);
    let result: TrashResult;
    try {
      result = await backend.trash(entries.map((e) => e.item.id), scanId);
    } catch {
      showToast(t("toBinFailed"), 5000);
      return;
    } finally {
      movingRef.current = false;
      if (alive.current) setMoving(false);
    }
    if (!alive.current) return;
    setBasket(new Map());
    setDrawerOpen(false);
    showBanner(result.freed);

    // When the focus itself, or a folder above it, has gone, lead to its nearest remaining ancestor.
    const skipped = new Set(result.skipped ?? []);
    const moved = new Set(entries.filter((e) => !skipped.has(e.path)).map((e) => e.item.id));
    const cs = crumbs.current;
    const gone = cs.findIndex((c, i) => i > 0 && moved.has(c.id));
    if (gone > 0) zoomTo(cs[gone - 1].id);
    else clearHover();
    onTreeChanged();

    let text = tf("freedToast", { n: formatBytes(result.freed, language, units) });
    // The trash is on the items' own file system: the disk gets the bytes back only when it is emptied.
    if (result.staysOnDisk) text += " · " + t("freedStays");
    if (result.skipped && result.skipped.length > 0) text += " · " + tn("skipped", result.skipped.length, { n: result.skipped.length });
    const openTrash = backend.openTrash && result.staysOnDisk ? { label: t("openTrash"), onClick: () => void showTrash() } : undefined;
    const undoAction = { label: t("undo"), onClick: () => void undo(), key: "z" };
    if (openTrash) showToast(text, 8000, undoAction, openTrash);
    else showToast(text, 8000, undoAction);
  };

  return {
    basket,
    drawerOpen,
    setDrawerOpen,
    moving,
    banner,
    basketButton,
    toggleCleanup,
    addToBasket,
    removeFromBasket,
    remapBasket,
    runCleanup,
  };
}
