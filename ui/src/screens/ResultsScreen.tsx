// One finished scan: the ring chart of the focused folder beside its contents, its largest
// files and the category shares, with breadcrumbs, zooming and the cleanup basket.
import { AnimatePresence, motion } from "motion/react";
import { RotateCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import type { Backend, CategoryTotals, Crumb, Drive, Item, NodeId, TrashResult, ViewNode } from "../backend/types";
import { TopBar } from "../components/TopBar";
import { useReveal } from "../hooks/useReveal";
import type { ShowToast } from "../hooks/useToast";
import type { ResultsPhase } from "../phase";
import { RINGS, type SNode } from "../sunburst/engine";
import { Sunburst, type SunburstHandle } from "../sunburst/Sunburst";
import { formatBytes, formatCount, formatPercent } from "../utils/format";
import { useT } from "../utils/i18n";
import { ease, snappy } from "../utils/motion";
import { joinPath } from "../utils/paths";
import { isProtectedPath } from "../utils/protection";
import { iconBtn, muted, surface } from "../utils/styles";
import { Breadcrumbs } from "./Breadcrumbs";
import { CategoryLegend } from "./CategoryLegend";
import { CenterLabel } from "./CenterLabel";
import { CleanupButton } from "./CleanupButton";
import { CleanupDrawer, type CleanupEntry } from "./CleanupDrawer";
import { ItemRow } from "./ItemRow";

/** Smallest share of the focus that gets an arc of its own (about 0.6 degrees). */
export const MIN_RATIO = 0.6 / 360;
/** Rows fetched for each list. */
export const LIST_LIMIT = 50;
/** Levels below the focus fetched for the chart: its rings and the one fading in while zooming. */
export const SLICE_DEPTH = RINGS + 1;
/** The freed banner's timer, and the age a banner must have for that timer to remove it. */
export const BANNER_MS = 4000;
export const BANNER_MIN_AGE_MS = 3900;

export type Tab = "folders" | "largest";

export interface ResultsScreenProps {
  backend: Backend;
  phase: ResultsPhase;
  dark: boolean;
  onRescan: () => void;
  onHome: () => void;
  onMenu: () => void;
  showToast: ShowToast;
}

interface HoverState {
  id: NodeId;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
}

interface Banner {
  bytes: number;
  at: number;
}

const ZERO_TOTALS: CategoryTotals = [0, 0, 0, 0, 0, 0];
const rowMotion = { duration: 0.3, ease: ease.out };

/** Share of the circle the scan takes: the rest of a drive is its free space. */
export function usedFractionFor(rootSize: number, drive: Drive | undefined): number {
  if (!drive) return 1;
  const whole = Math.max(rootSize, rootSize + Math.max(0, drive.free));
  return whole > 0 ? rootSize / whole : 1;
}

function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"], dialog[open]') !== null;

export function ResultsScreen({ backend, phase, dark, onRescan, onHome, onMenu, showToast }: ResultsScreenProps) {
  const { t, tf, language } = useT();
  const reveal = useReveal(backend, showToast, t("revealFailed"));
  const platform = backend.platform;
  const rootId = phase.done.rootId;

  const [focusId, setFocusId] = useState<NodeId>(rootId);
  /** What is known of a newly chosen focus until its own answers arrive. */
  const [focusHint, setFocusHint] = useState<HoverState | null>(null);
  const [crumbs, setCrumbs] = useState<Crumb[]>([]);
  const [view, setView] = useState<ViewNode | null>(null);
  const [contents, setContents] = useState<Item[]>([]);
  /** The focus whose answers the lists show. */
  const [listFocus, setListFocus] = useState<NodeId>(rootId);
  const [largest, setLargest] = useState<Item[]>([]);
  const [tab, setTab] = useState<Tab>("folders");
  const [totals, setTotals] = useState<CategoryTotals>(ZERO_TOTALS);
  const [hover, setHover] = useState<HoverState | null>(null);
  const [version, setVersion] = useState(0);

  const [basket, setBasket] = useState<ReadonlyMap<NodeId, CleanupEntry>>(() => new Map());
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [moving, setMoving] = useState(false);
  const [banner, setBanner] = useState<Banner | null>(null);

  const chart = useRef<SunburstHandle>(null);
  const alive = useRef(true);
  const loadSeq = useRef(0);
  const loadedOnce = useRef(false);
  const firstDisplay = useRef<Promise<void>>(Promise.resolve());
  const movingRef = useRef(false);
  const bannerRef = useRef<Banner | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const crumbsRef = useRef(crumbs);
  crumbsRef.current = crumbs;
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
    alive.current = true;
    const pending = timers.current;
    return () => {
      alive.current = false;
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

  // First display: the root's slice starts the chart with its reveal.
  useEffect(() => {
    firstDisplay.current = backend.view(rootId, SLICE_DEPTH, MIN_RATIO).then(
      (slice) => {
        if (!alive.current) return;
        chart.current?.reset(slice, usedFractionFor(slice.size, phase.drive));
        setView((v) => v ?? slice);
      },
      () => {},
    );
    // Once per screen.
  }, []);

  const zoomTo = useCallback((id: NodeId, hint?: HoverState) => {
    setHover(null);
    chart.current?.hover(null);
    setTab("folders");
    setFocusId(id);
    setFocusHint(hint ?? null);
  }, []);

  // Loading the focus. Only the newest load may store anything; older answers are dropped.
  useEffect(() => {
    const seq = ++loadSeq.current;
    const current = () => alive.current && loadSeq.current === seq;
    const first = !loadedOnce.current;
    loadedOnce.current = true;
    const focus = focusId;
    void (async () => {
      let answers: [Crumb[], Item[], Item[], CategoryTotals];
      try {
        answers = await Promise.all([
          backend.crumbs(focus),
          backend.children(focus, 0, LIST_LIMIT),
          backend.largest(focus, LIST_LIMIT),
          backend.categories(focus),
        ]);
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
      if (first) return;

      let slice: ViewNode;
      try {
        slice = await backend.view(focus, SLICE_DEPTH, MIN_RATIO);
      } catch {
        return;
      }
      if (!current()) return;
      let used: number | undefined;
      if (version > 0) {
        try {
          const root = await backend.view(rootId, 0, 1);
          if (!current()) return;
          used = usedFractionFor(root.size, phase.drive);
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
    // The load depends on the focus and the tree's version only.
  }, [focusId, version]);

  const goUp = useCallback(() => {
    const cs = crumbsRef.current;
    if (cs.length >= 2) zoomTo(cs[cs.length - 2].id);
  }, [zoomTo]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Backspace" && e.key !== "Escape") return;
      if (e.defaultPrevented || dialogOpen() || isTypingTarget(e.target)) return;
      if (e.key === "Escape" && drawerOpen) {
        setDrawerOpen(false);
        return;
      }
      e.preventDefault();
      goUp();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [drawerOpen, goUp]);

  // Derived values.
  const viewOfFocus = view !== null && view.id === focusId ? view : null;
  const crumbsOfFocus = crumbs.length > 0 && crumbs[crumbs.length - 1].id === focusId;
  const hint = focusHint !== null && focusHint.id === focusId ? focusHint : null;
  const focusSize = viewOfFocus?.size ?? hint?.size ?? view?.size ?? phase.done.size;
  const focusName = crumbsOfFocus
    ? crumbs[crumbs.length - 1].name
    : (hint?.name ?? (crumbs.length > 0 ? crumbs[crumbs.length - 1].name : phase.path));
  const focusFiles = viewOfFocus?.files ?? hint?.files ?? view?.files ?? phase.done.files;
  const childCount = viewOfFocus ? viewOfFocus.children.length + viewOfFocus.restCount : 0;
  const hiddenRows = tab === "folders" && viewOfFocus ? Math.max(0, childCount - contents.length) : 0;
  const chartLabel =
    contents.length > 0
      ? tf("chartLabel", { name: focusName, top: contents[0].name, size: formatBytes(contents[0].size, language) })
      : tf("chartLabelEmpty", { name: focusName });
  const crumbNames = crumbs.map((c) => c.name);
  const rowPath = (item: Item) => joinPath([...crumbNames, item.name], platform);

  let center: { key: string; name: string; size: number; sub: string; freed: number | null };
  if (banner) {
    center = { key: "freed", name: t("freedLabel"), size: banner.bytes, sub: t("freedSub"), freed: banner.bytes };
  } else if (hover && hover.id !== focusId) {
    center = {
      key: "n" + hover.id,
      name: hover.name,
      size: hover.size,
      sub: formatPercent(hover.size / Math.max(1, focusSize), language),
      freed: null,
    };
  } else {
    center = {
      key: "focus" + focusId,
      name: focusName,
      size: focusSize,
      sub: tf("files", { n: formatCount(focusFiles, language) }),
      freed: null,
    };
  }

  // Chart callbacks.
  const onChartSelect = useCallback(
    (n: SNode) => {
      if (n.id === null || !n.isDir) return;
      zoomTo(n.id, { id: n.id, name: n.name, size: n.size, files: n.files, isDir: n.isDir });
    },
    [zoomTo],
  );
  const onChartHover = useCallback((n: SNode | null) => {
    setHover(n && n.id !== null ? { id: n.id, name: n.name, size: n.size, files: n.files, isDir: n.isDir } : null);
  }, []);

  // The basket.
  const toggleCleanup = useCallback((item: Item, path: string) => {
    setBasket((prev) => {
      const next = new Map(prev);
      if (next.has(item.id)) next.delete(item.id);
      else next.set(item.id, { item, path });
      return next;
    });
  }, []);

  const onToggleRow = (item: Item) => {
    if (tab === "folders") {
      toggleCleanup(item, rowPath(item));
      return;
    }
    backend.copyPath(item.id).then(
      (path) => alive.current && toggleCleanup(item, typeof path === "string" && path ? path : item.name),
      () => alive.current && toggleCleanup(item, item.name),
    );
  };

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
      setVersion((v) => v + 1);
    }
    showToast(tf("undoDone", { n: restored }));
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
      result = await backend.trash(entries.map((e) => e.item.id), phase.done.scanId);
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
    const cs = crumbsRef.current;
    const gone = cs.findIndex((c, i) => i > 0 && moved.has(c.id));
    if (gone > 0) zoomTo(cs[gone - 1].id);
    else {
      setHover(null);
      chart.current?.hover(null);
    }
    setVersion((v) => v + 1);

    let text = tf("freedToast", { n: formatBytes(result.freed, language) });
    if (result.skipped && result.skipped.length > 0) text += " · " + tf("skipped", { n: result.skipped.length });
    showToast(text, 8000, { label: t("undo"), onClick: () => void undo() });
  };

  // Rows.
  const shown = tab === "folders" ? contents : largest;
  const rowHover = (item: Item) => (on: boolean) => {
    chart.current?.hover(on ? item.id : null);
    setHover(on ? { id: item.id, name: item.name, size: item.size, files: item.files, isDir: item.isDir } : null);
  };

  const onTabKey = (e: ReactKeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const next: Tab = tab === "folders" ? "largest" : "folders";
    setTab(next);
    document.getElementById(`results-tab-${next}`)?.focus();
  };

  return (
    <div className="flex h-full min-h-0 flex-col">
      <TopBar
        onMenu={onMenu}
        left={<Breadcrumbs crumbs={crumbs} platform={platform} onHome={onHome} onSelect={(id) => zoomTo(id)} />}
        right={
          <>
            <button type="button" className={iconBtn} aria-label={t("rescan")} title={t("rescan")} onClick={onRescan}>
              <RotateCw size={20} aria-hidden="true" />
            </button>
            <span ref={basketButton} className="contents">
              <CleanupButton count={basket.size} onClick={() => setDrawerOpen(true)} />
            </span>
          </>
        }
      />
      <div className="grid min-h-0 flex-1 grid-cols-1 gap-4 overflow-y-auto px-4 pb-4 sm:px-6 md:grid-cols-[minmax(0,3fr)_minmax(320px,2fr)] md:overflow-hidden">
        <section aria-label={t("resultTitle")} className="relative h-[min(88vw,560px)] min-h-[360px] min-w-0 md:h-auto">
          <Sunburst
            ref={chart}
            dark={dark}
            label={chartLabel}
            onSelect={onChartSelect}
            onHover={onChartHover}
            onUp={goUp}
          >
            <CenterLabel labelKey={center.key} name={center.name} size={center.size} sub={center.sub} freed={center.freed} />
          </Sunburst>
          {crumbs.length > 1 && (
            <p className={`pointer-events-none absolute inset-x-0 bottom-1 text-center text-xs ${muted}`}>
              {t("upOneLevel")}: Backspace
            </p>
          )}
        </section>

        <div className={`${surface} relative flex min-h-[420px] min-w-0 flex-col overflow-hidden`}>
          <div className="flex min-h-0 flex-1 flex-col" inert={drawerOpen}>
            <div className="p-3">
              <div role="tablist" className="flex rounded-2xl bg-black/5 p-1 dark:bg-[#1d293dcc]" onKeyDown={onTabKey}>
                {(["folders", "largest"] as const).map((value) => {
                  const selected = tab === value;
                  return (
                    <button
                      key={value}
                      id={`results-tab-${value}`}
                      type="button"
                      role="tab"
                      aria-selected={selected}
                      aria-controls="results-list"
                      tabIndex={selected ? 0 : -1}
                      onClick={() => setTab(value)}
                      className={
                        "relative min-h-11 flex-1 cursor-pointer whitespace-nowrap rounded-xl px-4 text-sm font-semibold " +
                        "outline-none focus-visible:outline-2 focus-visible:outline-[#7c86ff]"
                      }
                    >
                      {selected && (
                        <motion.span
                          layoutId="results-tab-pill"
                          className="absolute inset-0 rounded-xl bg-white shadow-[0_1px_3px_#0000001a,0_1px_2px_-1px_#0000001a] dark:bg-[#314158]"
                          transition={snappy}
                        />
                      )}
                      <span className="relative">{t(value === "folders" ? "tabFolders" : "tabLargest")}</span>
                    </button>
                  );
                })}
              </div>
            </div>

            <ul
              id="results-list"
              aria-label={t(tab === "folders" ? "tabFolders" : "tabLargest")}
              className="relative min-h-0 flex-1 overflow-y-auto px-2 pb-2"
            >
              {/* A new focus or tab replaces the rows outright: only rows leaving a list that stays
                  (moved to the bin) play their exit, so two lists are never drawn at once. */}
              <AnimatePresence key={`${tab}:${listFocus}`} mode="popLayout" initial={true}>
                {shown.map((item, i) => (
                  <motion.li
                    key={`${tab}:${item.id}`}
                    layout
                    initial={{ opacity: 0, x: 24 }}
                    animate={{ opacity: 1, x: 0 }}
                    exit={{ opacity: 0, scale: 0.96, transition: rowMotion }}
                    transition={{ ...rowMotion, delay: Math.min(i, 15) * 0.03 }}
                  >
                    <ItemRow
                      item={item}
                      total={focusSize}
                      dark={dark}
                      hovered={hover?.id === item.id}
                      inCleanup={basket.has(item.id)}
                      isProtected={tab === "folders" && isProtectedPath(rowPath(item), platform)}
                      onHover={rowHover(item)}
                      onOpen={() => {
                        if (tab === "folders" && item.isDir)
                          zoomTo(item.id, { id: item.id, name: item.name, size: item.size, files: item.files, isDir: true });
                      }}
                      onReveal={() => reveal(item.id)}
                      onCopy={() =>
                        void backend.copyPath(item.id).then(
                          () => showToast(t("pathCopied"), 3000),
                          () => {},
                        )
                      }
                      onToggleCleanup={() => onToggleRow(item)}
                    />
                  </motion.li>
                ))}
              </AnimatePresence>
              {shown.length === 0 && <li className={`p-6 text-center text-sm ${muted}`}>{t("emptyFolder")}</li>}
              {hiddenRows > 0 && (
                <li className={`px-3 py-2 text-sm ${muted}`}>{tf("moreItems", { n: formatCount(hiddenRows, language) })}</li>
              )}
            </ul>

            <CategoryLegend totals={totals} dark={dark} />
          </div>

          <CleanupDrawer
            open={drawerOpen}
            entries={[...basket.values()]}
            busy={moving}
            onClose={() => setDrawerOpen(false)}
            onRemove={(id) =>
              setBasket((prev) => {
                const next = new Map(prev);
                next.delete(id);
                return next;
              })
            }
            onConfirm={() => void runCleanup()}
          />
        </div>
      </div>
    </div>
  );
}

export default ResultsScreen;
