// The results screen's filter: the spec in force, set on the backend for the whole tree, after
// which the screen loads everything anew (the lists, the chart, the centre and the categories then
// count the matching files only). Ctrl+F or / opens the bar, Escape clears an active filter, and
// the matching files below the focus can go into the basket at once.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { BRIDGE_ERRORS } from "../backend/errors";
import type { Backend, FilterSpec, Item, MatchingEntry, NodeId } from "../backend/types";
import { isTypingTarget } from "../utils/typing";
import type { CleanupEntry } from "./CleanupDrawer";

/** The most matching entries put in the basket at once. */
export const ADD_ALL_LIMIT = 10_000;

export interface FilterOptions {
  backend: Backend;
  focusId: NodeId;
  alive: RefObject<boolean>;
  /** Called once a filter was set or cleared: the screen loads its focus again. */
  onChanged: () => void;
  drawerOpen: boolean;
  addToBasket: (entries: readonly CleanupEntry[]) => void;
  openDrawer: () => void;
}

export type FilterProblem = { kind: "badPattern" } | { kind: "badDates" } | { kind: "tooMany"; limit: number } | { kind: "failed"; error: string };

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"], dialog[open]') !== null;

/** A basket entry for a matching entry: its name is the last part of its path. */
function entryOf(e: MatchingEntry): CleanupEntry {
  const name = e.path.split(/[\\/]/).filter(Boolean).pop() ?? e.path;
  const item: Item = {
    id: e.id, name, size: e.size, files: e.files, isDir: e.isDir, category: "other",
    modified: 0, cloud: false, denied: false, hasChildren: e.isDir,
  };
  return { item, path: e.path };
}

export function useFilter({ backend, focusId, alive, onChanged, drawerOpen, addToBasket, openDrawer }: FilterOptions) {
  const [open, setOpen] = useState(false);
  const [spec, setSpec] = useState<FilterSpec | null>(null);
  const [problem, setProblem] = useState<FilterProblem | null>(null);
  const [busy, setBusy] = useState(false);
  const available = backend.setFilter !== undefined;
  const focusField = useRef<HTMLInputElement | null>(null);

  /** Which filter the page asked for last, and whether a question is on its way: the bar applies
   *  its fields as they change, so a new spec that comes while one is being set waits for it and
   *  then goes alone (the specs typed in between are never set), and only the last one loads the
   *  screen. `null` stands for no filter. */
  const wanted = useRef<{ next: FilterSpec | null } | null>(null);
  const running = useRef(false);

  const settle = useCallback(async () => {
    running.current = true;
    try {
      while (wanted.current !== null) {
        const { next } = wanted.current;
        wanted.current = null;
        let outcome: { spec: FilterSpec | null } | { error: string };
        if (next === null) {
          try {
            await backend.clearFilter?.();
          } catch {
            // An unfiltered tree after a failed clear is not known: the loads show what holds.
          }
          outcome = { spec: null };
        } else {
          try {
            const result = await backend.setFilter!(next, focusId);
            outcome = { spec: result.active ? next : null };
          } catch (e) {
            outcome = { error: e instanceof Error ? e.message : String(e) };
          }
        }
        if (!alive.current) return;
        if (wanted.current !== null) continue;
        if ("error" in outcome) {
          const error = outcome.error;
          if (error === BRIDGE_ERRORS.badPattern) setProblem({ kind: "badPattern" });
          else if (error === BRIDGE_ERRORS.badDateRange) setProblem({ kind: "badDates" });
          else setProblem({ kind: "failed", error });
        } else {
          setSpec(outcome.spec);
          setProblem(null);
          onChanged();
        }
      }
    } finally {
      running.current = false;
      if (alive.current) setBusy(false);
    }
  }, [backend, focusId, alive, onChanged]);

  const request = useCallback(
    (next: FilterSpec | null): Promise<void> => {
      wanted.current = { next };
      if (running.current) return Promise.resolve();
      setBusy(true);
      return settle();
    },
    [settle],
  );

  /** The filter last asked for from outside the bar (a band of the age bar, Escape, the band's
   *  clear button), counted: the bar shows it in its fields. The bar's own fields never come
   *  back to it, so a key typed while an earlier spec is answered is never overwritten. */
  const [asked, setAsked] = useState<{ spec: FilterSpec | null; count: number }>({ spec: null, count: 0 });

  const apply = useCallback(
    async (next: FilterSpec, fromBar = false) => {
      if (!backend.setFilter) return;
      if (!fromBar) setAsked((a) => ({ spec: next, count: a.count + 1 }));
      await request(next);
    },
    [backend, request],
  );

  const clear = useCallback(
    async (fromBar = false) => {
      setProblem(null);
      if (!backend.clearFilter) return;
      if (!fromBar) setAsked((a) => ({ spec: null, count: a.count + 1 }));
      await request(null);
    },
    [backend, request],
  );

  const addAll = useCallback(async () => {
    if (!backend.matchingFiles) return;
    setBusy(true);
    try {
      const found = await backend.matchingFiles(focusId, ADD_ALL_LIMIT);
      if (!alive.current) return;
      // Never a part of them: a basket that holds some of the matches would read as all.
      if (found.entries > found.items.length) {
        setProblem({ kind: "tooMany", limit: ADD_ALL_LIMIT });
        return;
      }
      addToBasket(found.items.map(entryOf));
      openDrawer();
    } catch (e) {
      if (alive.current) setProblem({ kind: "failed", error: e instanceof Error ? e.message : String(e) });
    } finally {
      if (alive.current) setBusy(false);
    }
  }, [backend, focusId, alive, addToBasket, openDrawer]);

  // Keys outside any field: Ctrl+F and / open the bar, Escape clears an active filter (before it
  // would take the screen up a folder).
  const live = useRef({ spec, drawerOpen, clear, available });
  live.current = { spec, drawerOpen, clear, available };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!live.current.available || e.defaultPrevented || dialogOpen() || live.current.drawerOpen) return;
      const find = (e.key === "f" || e.key === "F") && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey;
      if (find || (e.key === "/" && !e.ctrlKey && !e.metaKey && !e.altKey && !isTypingTarget(e.target))) {
        e.preventDefault();
        setOpen(true);
        requestAnimationFrame(() => focusField.current?.focus());
      } else if (e.key === "Escape" && live.current.spec !== null && !isTypingTarget(e.target)) {
        e.preventDefault();
        void live.current.clear();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  // The filter belongs to the tree: a screen that goes leaves the tree unfiltered behind it.
  const activeRef = useRef(false);
  activeRef.current = spec !== null;
  useEffect(
    () => () => {
      if (activeRef.current) void backend.clearFilter?.().catch(() => {});
    },
    [backend],
  );

  return { available, open, setOpen, spec, asked, problem, busy, apply, clear, addAll, focusField };
}

export type FilterState = ReturnType<typeof useFilter>;
