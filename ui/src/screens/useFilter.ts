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
  /** Called once a filter was set or cleared, with what `askNext` gave for it: the screen loads
   *  its focus again. */
  onChanged: (asked?: unknown) => void;
  /** Asks the screen's questions about the tree as the filter will leave it, in the same task as
   *  the filter, so that they go with it and are answered after it. */
  askNext?: () => unknown;
  drawerOpen: boolean;
  addToBasket: (entries: readonly CleanupEntry[]) => void;
  openDrawer: () => void;
}

export type FilterProblem = { kind: "badPattern" } | { kind: "badDates" } | { kind: "tooMany"; limit: number } | { kind: "failed"; error: string };

/** At most this many filters are on their way at once: a host that takes them one at a time
 *  (rather than stopping the older one's pass) then does at most one pass too many. */
const IN_FLIGHT = 2;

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

export function useFilter({ backend, focusId, alive, onChanged, askNext, drawerOpen, addToBasket, openDrawer }: FilterOptions) {
  const [open, setOpen] = useState(false);
  const [spec, setSpec] = useState<FilterSpec | null>(null);
  const [problem, setProblem] = useState<FilterProblem | null>(null);
  const [busy, setBusy] = useState(false);
  const available = backend.setFilter !== undefined;
  const focusField = useRef<HTMLInputElement | null>(null);

  /** The bar applies its fields as they change. The newest spec goes at once, with the screen's
   *  questions about it; the host stops the pass of an older one it overtakes (answering it
   *  cancelled). Only the newest one sent, once answered, sets the state and loads the screen:
   *  every older answer is dropped. With `IN_FLIGHT` on their way, a newer spec waits for one
   *  of them to come back (the specs typed in between are never set). `null` stands for no
   *  filter. */
  const sent = useRef(0);
  const inFlight = useRef(0);
  const waiting = useRef<{ next: FilterSpec | null } | null>(null);

  const send = useCallback(
    async (next: FilterSpec | null): Promise<void> => {
      const mine = ++sent.current;
      inFlight.current += 1;
      setBusy(true);
      const answer: Promise<{ spec: FilterSpec | null } | { error: string }> =
        next === null
          ? // An unfiltered tree after a failed clear is not known: the loads show what holds.
            (backend.clearFilter?.() ?? Promise.resolve()).then(
              () => ({ spec: null }),
              () => ({ spec: null }),
            )
          : backend.setFilter!(next, focusId).then(
              (result) => ({ spec: result.active ? next : null }),
              (e: unknown) => ({ error: e instanceof Error ? e.message : String(e) }),
            );
      const asked = askNext?.();
      const outcome = await answer;
      inFlight.current -= 1;
      if (!alive.current) return;
      const newest = mine === sent.current && waiting.current === null;
      if (newest) {
        if ("error" in outcome) {
          const error = outcome.error;
          if (error === BRIDGE_ERRORS.badPattern) setProblem({ kind: "badPattern" });
          else if (error === BRIDGE_ERRORS.badDateRange) setProblem({ kind: "badDates" });
          else setProblem({ kind: "failed", error });
        } else {
          setSpec(outcome.spec);
          setProblem(null);
          onChanged(asked);
        }
      }
      const queued = waiting.current;
      if (queued !== null) {
        waiting.current = null;
        await send(queued.next);
      } else if (inFlight.current === 0) {
        setBusy(false);
      }
    },
    [backend, focusId, alive, onChanged, askNext],
  );

  const request = useCallback(
    (next: FilterSpec | null): Promise<void> => {
      if (inFlight.current >= IN_FLIGHT) {
        waiting.current = { next };
        return Promise.resolve();
      }
      waiting.current = null;
      return send(next);
    },
    [send],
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
