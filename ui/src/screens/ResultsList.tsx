// The rows of the results panel: the shown list, its empty line and the count of rows not listed.
import { AnimatePresence, motion } from "motion/react";
import { startTransition, useCallback, useEffect, useRef, useState, type ReactElement, type Ref } from "react";
import type { Item, NodeId } from "../backend/types";
import { formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { ease, paintsFlat } from "../utils/motion";
import { focusRingInset, muted } from "../utils/styles";
import type { RowChange } from "./ChangeText";
import { ItemRow, type ItemRowProps } from "./ItemRow";
import { useHovered, type HoverStore } from "./hoverStore";
import { whenChartRests } from "../sunburst/chartMotion";
import { TAB_LABEL, type Tab } from "./ResultTabs";

const rowMotion = { duration: 0.3, ease: ease.out };

export interface ResultsListProps {
  ref?: Ref<HTMLUListElement>;
  tab: Tab;
  /** The folder whose rows the list shows: a new one replaces the rows outright. */
  listFocus: NodeId;
  items: readonly Item[];
  /** Children of the focus that the list does not show. */
  hiddenRows: number;
  /** Size the rows' bars are a share of. */
  total: number;
  dark: boolean;
  /** What is hovered: each row follows it on its own, so a hover does not re-render the list. */
  hover: HoverStore;
  inBasket: (id: NodeId) => boolean;
  isProtected: (item: Item) => boolean;
  /** The folder a row's item lies in, shown under its name, when the list shows it. */
  folderOf: (item: Item) => string | undefined;
  onHover: (item: Item, on: boolean) => void;
  /** `byKey`: opened with the keyboard rather than the pointer. */
  onOpen: (item: Item, byKey: boolean) => void;
  onReveal: (item: Item) => void;
  onCopy: (item: Item) => void;
  /** Scans a folder again; left out where that cannot be done. */
  onRefresh?: (item: Item) => void;
  onToggleCleanup: (item: Item) => void;
  /** Loads the next rows; `byKey`: asked for with the keyboard. */
  onMore: (byKey: boolean) => void;
  moreBusy: boolean;
  /** Index of the first row of the latest page: the rows' entrance delay counts from there. */
  staggerFrom: number;
  /** A row's change since the compared scan. */
  changeOf?: (item: Item) => RowChange | undefined;
  /** Whether the row's folder changed on the disk a moment ago. */
  changedOf?: (item: Item) => boolean;
  readOnly?: boolean;
}

/** Below this width of the list a row's actions go into its menu button: laid over the row beside
 *  its size, they would cover the middle of its name, where a press means the row itself. */
export const COMPACT_LIST_WIDTH = 360;

/** Whether the list element is narrower than COMPACT_LIST_WIDTH; follows its resizes. */
function useNarrowList(): [boolean, (el: HTMLUListElement | null) => void] {
  const [narrow, setNarrow] = useState(false);
  const observer = useRef<ResizeObserver | null>(null);
  const watch = useCallback((el: HTMLUListElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setNarrow(el.clientWidth > 0 && el.clientWidth < COMPACT_LIST_WIDTH));
    ro.observe(el);
    observer.current = ro;
  }, []);
  return [narrow, watch];
}

/** Rows that a new list mounts at once: more than a tall window shows. */
export const FIRST_ROWS = 16;
/** Rows mounted per frame after those. */
const MORE_ROWS = 6;
/** How long a new list holds back its rows below the first ones: about the length of the chart's
 *  zoom that comes with a new focus. A chart still moving then is waited for, up to the cap. */
export const ROW_HOLD_MS = 1400;
export const ROW_HOLD_CAP_MS = 1600;

/**
 * How many rows of the list under `key` to mount, and the function that mounts them all. A new list
 * mounts its first rows in the render that brings it, and the rest a few per frame in renders that
 * yield to the frames. A new `focus` (and the first list) comes with the chart's zoom: there the
 * rest wait until the chart has come to rest (the zoom and the brightening of the arc that comes
 * to lie under the pointer), as every render of the list while the chart moves costs it frames.
 * Scrolling the list or a key in it mounts them all at once.
 */
function useRowLimit(key: string, focus: NodeId, count: number): [number, () => void] {
  const [state, setState] = useState({ key, focus, limit: FIRST_ROWS, held: true });
  let { limit, held } = state;
  if (state.key !== key) {
    limit = FIRST_ROWS;
    held = state.focus !== focus;
    setState({ key, focus, limit, held });
  }
  const complete = limit >= count;
  useEffect(() => {
    if (!held || complete) return;
    const release = () => setState((s) => (s.key === key ? { ...s, held: false } : s));
    let cancel = () => {};
    const timer = setTimeout(() => (cancel = whenChartRests(release, ROW_HOLD_CAP_MS)), ROW_HOLD_MS);
    return () => {
      clearTimeout(timer);
      cancel();
    };
  }, [key, held, complete]);
  useEffect(() => {
    if (held || limit >= count) return;
    const next = limit + MORE_ROWS >= count ? Infinity : limit + MORE_ROWS;
    const more = () => startTransition(() => setState((s) => (s.key === key ? { ...s, limit: next } : s)));
    const frame = requestAnimationFrame(more);
    return () => cancelAnimationFrame(frame);
  }, [key, held, limit, count]);
  const all = useCallback(
    () => setState((s) => (s.key === key && s.limit !== Infinity ? { ...s, limit: Infinity, held: false } : s)),
    [key],
  );
  return [limit, complete ? noop : all];
}

const noop = () => {};

/** A row that re-renders when its own hover changes. */
function HoverableRow({ hover, ...row }: Omit<ItemRowProps, "hovered"> & { hover: HoverStore }) {
  return <ItemRow {...row} hovered={useHovered(hover, row.item.id)} />;
}

/** Whether two sets of props hold the very same values. */
function sameProps(a: object, b: object): boolean {
  const ka = Object.keys(a) as (keyof typeof a)[];
  return ka.length === Object.keys(b).length && ka.every((k) => Object.is(a[k], b[k]));
}

export function ResultsList(props: ResultsListProps) {
  const { tab, items, hiddenRows, total, dark, hover } = props;
  const { t, tn, language } = useT();
  const [limit, mountAll] = useRowLimit(`${tab}:${props.listFocus}`, props.listFocus, items.length);
  const [narrow, watchWidth] = useNarrowList();
  const listRef = props.ref;
  const setList = useCallback(
    (el: HTMLUListElement | null) => {
      watchWidth(el);
      if (typeof listRef === "function") listRef(el);
      else if (listRef) listRef.current = el;
    },
    [watchWidth, listRef],
  );
  // Painted without compositing, rows appear in place: the chart's zoom carries the motion.
  // There the rows skip measuring their layout on every render too: nothing of theirs moves.
  const flat = paintsFlat();
  const enter = flat ? false : { opacity: 0, x: 24 };

  const row = (item: Item, i: number): ReactElement => (
    <motion.li
      key={`${tab}:${item.id}`}
      data-row-key={`${tab}:${item.id}`}
      layout={!flat}
      initial={enter}
      animate={{ opacity: 1, x: 0 }}
      exit={{ opacity: 0, scale: 0.96, transition: rowMotion }}
      transition={{ ...rowMotion, delay: Math.min(i >= props.staggerFrom ? i - props.staggerFrom : i, 15) * 0.03 }}
    >
      <HoverableRow
        hover={hover}
        item={item}
        total={total}
        dark={dark}
        inCleanup={props.inBasket(item.id)}
        isProtected={props.isProtected(item)}
        folder={props.folderOf(item)}
        change={props.changeOf?.(item)}
        changed={props.changedOf?.(item)}
        readOnly={props.readOnly}
        compact={narrow}
        onHover={(on) => props.onHover(item, on)}
        onOpen={(byKey) => props.onOpen(item, byKey)}
        onReveal={() => props.onReveal(item)}
        onCopy={() => props.onCopy(item)}
        onRefresh={props.onRefresh && (() => props.onRefresh!(item))}
        onToggleCleanup={() => props.onToggleCleanup(item)}
      />
    </motion.li>
  );
  // While only the count of mounted rows grows, the rows already there are the very elements of
  // the last render, which React passes over: each step renders its new rows, not all of them.
  const built = useRef<{ props: ResultsListProps | null; narrow: boolean; rows: ReactElement[] }>({ props: null, narrow, rows: [] });
  const same = built.current.props !== null && built.current.narrow === narrow && sameProps(built.current.props, props);
  const reuse = same ? built.current.rows : [];
  const rows = (items.length > limit ? items.slice(0, limit) : items).map((item, i) => reuse[i] ?? row(item, i));
  built.current = { props, narrow, rows };
  // The rows slide in from the right: the list clips them rather than growing a scrollbar for it.
  return (
    <ul
      ref={setList}
      id="results-list"
      tabIndex={-1}
      onScroll={mountAll}
      onKeyDownCapture={mountAll}
      aria-label={t(TAB_LABEL[tab])}
      className={`relative min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-2 pb-2 ${focusRingInset}`}
    >
      {/* A new focus or tab replaces the rows outright: only rows leaving a list that stays
          (moved to the bin) play their exit, so two lists are never drawn at once. */}
      <AnimatePresence key={`${tab}:${props.listFocus}`} mode="popLayout" initial={true}>
        {rows}
      </AnimatePresence>
      {items.length === 0 && <li className={`p-6 text-center text-sm ${muted}`}>{t("emptyFolder")}</li>}
      {hiddenRows > 0 && (
        <li>
          <button
            type="button"
            aria-busy={props.moreBusy || undefined}
            onClick={(e) => props.onMore(e.detail === 0)}
            className={
              `flex min-h-11 w-full cursor-pointer items-center rounded-2xl px-3 py-2 text-left text-sm ${muted} ` +
              `transition-colors duration-150 hover:bg-black/5 dark:hover:bg-white/10 ${focusRingInset} ` +
              (props.moreBusy ? "cursor-wait" : "")
            }
          >
            {tn("moreItems", hiddenRows, { n: formatCount(hiddenRows, language) })}
          </button>
        </li>
      )}
    </ul>
  );
}
