// The data of the results screen's focus: its crumbs, lists, category totals and chart slice,
// loaded anew for every focus and every change of the tree, with the chart kept in step.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Backend, CategoryTotals, Crumb, Drive, Item, NodeId, ViewNode } from "../backend/types";
import { RINGS } from "../sunburst/engine";
import type { SunburstHandle } from "../sunburst/Sunburst";
import { sortArgs, type ListSort } from "./useSortAndFilter";

/** Smallest share of the focus that gets an arc of its own (about 0.6 degrees). */
export const MIN_RATIO = 0.6 / 360;
/** Rows fetched for each list. */
export const LIST_LIMIT = 50;
/** Levels below the focus fetched for the chart: its rings and the one fading in while zooming. */
export const SLICE_DEPTH = RINGS + 1;
/** Longest a new focus waits for its answers before the screen shows it without them. */
export const ANSWER_WAIT_MS = 120;
const ZERO_TOTALS: CategoryTotals = [0, 0, 0, 0, 0, 0];

/** Share of the circle the scan takes: the rest of a drive is its free space. */
export function usedFractionFor(rootSize: number, drive: Drive | undefined): number {
  if (!drive) return 1;
  const whole = Math.max(rootSize, rootSize + Math.max(0, drive.free));
  return whole > 0 ? rootSize / whole : 1;
}

export interface FocusLoadOptions {
  backend: Backend;
  rootId: NodeId;
  /** The drive scanned, for its free space; none for a folder scan. */
  drive: Drive | undefined;
  focusId: NodeId;
  /** Counts the changes of the tree made from the screen. */
  version: number;
  chart: RefObject<SunburstHandle | null>;
  alive: RefObject<boolean>;
  /** Leads the screen to another folder. */
  zoomTo: (id: NodeId) => void;
  /** The contents list's order; a change reloads the lists, not the chart. */
  sort?: ListSort;
  /** Whether a filter counts the matching files only: the chart then fills the circle, as the
   *  drive's free space says nothing about them. */
  filtered?: RefObject<boolean>;
}

const BY_SIZE: ListSort = { key: "size", order: "desc" };

type ListAnswers = [Crumb[], Item[], Item[], CategoryTotals];

/** The questions about one focus, asked at once; the slice only when the chart needs one. */
interface Asked {
  focus: NodeId;
  version: number;
  sort: ListSort;
  lists: Promise<ListAnswers>;
  slice: Promise<ViewNode> | null;
}

/** Questions sent ahead of a change of the tree, for the load after it. */
export type PreparedLoad = Asked;
const isAsked = (x: unknown): x is Asked => typeof x === "object" && x !== null && "lists" in x && "focus" in x;

function ask(backend: Backend, focus: NodeId, version: number, sort: ListSort, withSlice: boolean): Asked {
  const lists = Promise.all([
    backend.crumbs(focus),
    backend.children(focus, 0, LIST_LIMIT, ...sortArgs(sort)),
    backend.largest(focus, LIST_LIMIT),
    backend.categories(focus),
  ]);
  const slice = withSlice ? backend.view(focus, SLICE_DEPTH, MIN_RATIO) : null;
  // A load that never comes to read them must not leave rejections unhandled.
  lists.catch(() => {});
  slice?.catch(() => {});
  return { focus, version, sort, lists, slice };
}

export function useFocusLoad({ backend, rootId, drive, focusId, version, chart, alive, zoomTo, sort = BY_SIZE, filtered }: FocusLoadOptions) {
  const [crumbs, setCrumbs] = useState<Crumb[]>([]);
  const [view, setView] = useState<ViewNode | null>(null);
  const [contents, setContents] = useState<Item[]>([]);
  /** The focus whose answers the lists show. */
  const [listFocus, setListFocus] = useState<NodeId>(rootId);
  const [largest, setLargest] = useState<Item[]>([]);
  const [totals, setTotals] = useState<CategoryTotals>(ZERO_TOTALS);
  const loadSeq = useRef(0);
  const loadedOnce = useRef(false);
  const firstDisplay = useRef<Promise<void>>(Promise.resolve());
  /** Questions sent ahead for the next focus, before the screen renders it. */
  const ahead = useRef<Asked | null>(null);
  const shown = useRef({ focusId, version, sort });
  shown.current = { focusId, version, sort };
  /** The focus and version of the latest load: a load for the same two is a new order only. */
  const loaded = useRef<{ focusId: NodeId; version: number } | null>(null);

  /**
   * Sends the questions about `focus` now, from the event that chooses it, and the load of that
   * focus takes the answers up. Settles once they are in (or after `ANSWER_WAIT_MS`): the screen
   * renders the change then, so no render stands between the lists' answers and the page
   * reading them; the slice follows as it comes.
   */
  const askAhead = useCallback(
    (focus: NodeId): Promise<void> => {
      const now = shown.current;
      if (focus === now.focusId) {
        ahead.current = null;
        return Promise.resolve();
      }
      const asked = ask(backend, focus, now.version, now.sort, true);
      ahead.current = asked;
      const settled = asked.lists.then(
        () => {},
        () => {},
      );
      return Promise.race([settled, new Promise<void>((done) => setTimeout(done, ANSWER_WAIT_MS))]);
    },
    [backend],
  );

  /**
   * Sends the questions about the focus as the tree's next version will have it, and hands them
   * back for `askAgain`: asked in the same task as a change of the tree, they go with it and are
   * answered after it.
   */
  const askNext = useCallback((): PreparedLoad => {
    const now = shown.current;
    return ask(backend, now.focusId, now.version + 1, now.sort, true);
  }, [backend]);

  /**
   * Sends the questions about the focus as the tree's next version will have it, from the event
   * that changed the tree (a filter set, a move), before the screen renders the change; or takes
   * up those `askNext` sent with the change.
   */
  const askAgain = useCallback(
    (asked?: unknown) => {
      ahead.current = isAsked(asked) ? asked : askNext();
    },
    [askNext],
  );

  // First display: the root's slice starts the chart with its reveal.
  useEffect(() => {
    firstDisplay.current = backend.view(rootId, SLICE_DEPTH, MIN_RATIO).then(
      (slice) => {
        if (!alive.current) return;
        chart.current?.reset(slice, usedFractionFor(slice.size, drive));
        setView((v) => v ?? slice);
      },
      () => {},
    );
    // Once per screen.
  }, []);

  // Loading the focus. Only the newest load may store anything; older answers are dropped.
  useEffect(() => {
    const seq = ++loadSeq.current;
    const current = () => alive.current && loadSeq.current === seq;
    const first = !loadedOnce.current;
    loadedOnce.current = true;
    const focus = focusId;
    const sent = ahead.current;
    ahead.current = null;
    const reorder = loaded.current?.focusId === focus && loaded.current.version === version;
    loaded.current = { focusId: focus, version };
    const asked =
      sent && sent.focus === focus && sent.version === version && sent.sort === sort
        ? sent
        : ask(backend, focus, version, sort, !first && !reorder);
    void (async () => {
      let answers: ListAnswers;
      try {
        answers = await asked.lists;
      } catch {
        return;
      }
      if (!current()) return;
      const [c, ch, lg, cats] = answers;
      setCrumbs(c);
      setListFocus(focus);
      setContents(ch);
      setLargest(lg);
      setTotals(cats);
      if (first || !asked.slice) return;

      let slice: ViewNode;
      try {
        slice = await asked.slice;
      } catch {
        return;
      }
      if (!current()) return;
      let used: number | undefined;
      if (filtered?.current) used = 1;
      else if (version > 0) {
        try {
          const root = await backend.view(rootId, 0, 1);
          if (!current()) return;
          used = usedFractionFor(root.size, drive);
        } catch {
          if (!current()) return;
        }
      }
      if (slice.id !== focus) {
        // The focus is no longer in the tree (it went to the Recycle Bin with an ancestor):
        // lead the screen to the nearest folder that is.
        if (c.length >= 2) zoomTo(c[c.length - 2].id);
        return;
      }
      await firstDisplay.current;
      if (!current()) return;
      chart.current?.ingest(slice, c.length - 1, used);
      chart.current?.focus(focus);
      setView(slice);
    })();
    // The load depends on the focus, the tree's version and the order only.
  }, [focusId, version, sort.key, sort.order]);

  return { crumbs, view, contents, setContents, listFocus, largest, totals, loadSeq, askAhead, askAgain, askNext };
}
