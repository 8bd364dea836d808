// One finished scan: the ring chart of the focused folder beside its contents, its largest
// files, what changed since an earlier scan and the category shares, with breadcrumbs, zooming,
// export and the cleanup basket.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Backend, Change, Item, NodeId } from "../backend/types";
import { TopBar } from "../components/TopBar";
import { useReveal } from "../hooks/useReveal";
import type { ShowToast } from "../hooks/useToast";
import type { ResultsPhase } from "../phase";
import type { SNode } from "../sunburst/engine";
import { Sunburst, type SunburstHandle } from "../sunburst/Sunburst";
import { formatDay } from "../utils/changeFormat";
import { formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { joinPath } from "../utils/paths";
import { isProtectedPath } from "../utils/protection";
import { muted, surface } from "../utils/styles";
import { Breadcrumbs } from "./Breadcrumbs";
import { CategoryLegend } from "./CategoryLegend";
import { CenterFit } from "./CenterFit";
import { ChartCenter } from "./ChartCenter";
import { ExcludedLine } from "./ExcludedLine";
import { DriveAccount } from "./DriveAccountLine";
import { centerContent, chartLabel, focusFigures } from "./focusFigures";
import { rowPaths } from "./rowPaths";
import { ResultsActions } from "./ResultsActions";
import { CleanupDrawer } from "./CleanupDrawer";
import { ResultsList } from "./ResultsList";
import { ResultTabs, type Tab } from "./ResultTabs";
import { rowChange } from "./ChangeText";
import { CompareBar, useCenterChange } from "./CompareBar";
import { changeItem, GrowthList, type GrowthActions } from "./GrowthList";
import { SparseNote } from "./SparseNote";
import { useChartActions } from "./useChartActions";
import { useCleanup } from "./useCleanup";
import { NO_SCREEN, useRefresh } from "./useRefresh";
import { useComparison, useSizesThen } from "./useComparison";
import { useExport } from "./useExport";
import { useFocusLoad } from "./useFocusLoad";
import { useFollowChanges } from "./useFollowChanges";
import { useLargestFolders } from "./useLargestFolders";
import { useListFocus } from "./useListFocus";
import { useMoreRows } from "./useMoreRows";
import { useScrollMemory } from "./useScrollMemory";
import { ListSortHeader } from "./SortHeader";
import { FilterBar, FilterButton } from "./FilterBar";
import { useFilter } from "./useFilter";
import { AgeBar } from "./AgeBar";
import { sortLargest, useListSorts } from "./useSortAndFilter";
import { useUpKeys } from "./useUpKeys";
import { createHoverStore, hoverRecord, type HoverState } from "./hoverStore";
import { withFirstView } from "./firstView";

export { BANNER_MIN_AGE_MS, BANNER_MS } from "./useCleanup";
export type { Tab } from "./ResultTabs";
export { LIST_LIMIT, MIN_RATIO, SLICE_DEPTH, usedFractionFor } from "./useFocusLoad";

export interface ResultsScreenProps {
  backend: Backend;
  phase: ResultsPhase;
  dark: boolean;
  onRescan: () => void;
  onHome: () => void;
  onMenu: () => void;
  showToast: ShowToast;
  /** Counts the times the history was cleared: the comparison is looked up again. */
  historyEpoch?: number;
}

export function ResultsScreen({ backend, phase, dark, onRescan, onHome, onMenu, showToast, historyEpoch = 0 }: ResultsScreenProps) {
  const texts = useT();
  const { t, tf, language } = texts;
  const reveal = useReveal(backend, showToast, t("revealFailed"));
  const platform = backend.platform;
  const rootId = phase.done.rootId;
  const readOnly = phase.done.readOnly === true;

  const [focusId, setFocusId] = useState<NodeId>(rootId);
  /** What is known of a newly chosen focus until its own answers arrive. */
  const [focusHint, setFocusHint] = useState<HoverState | null>(null);
  const [tab, setTab] = useState<Tab>("folders");
  const [hover] = useState(createHoverStore);
  const [version, setVersion] = useState(0);
  const sorts = useListSorts();

  const chart = useRef<SunburstHandle>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  /** Sends the new focus's questions before anything renders (set once the loader exists). */
  const askAhead = useRef<(id: NodeId) => Promise<void>>(() => Promise.resolve());
  const zoomSeq = useRef(0);
  const zoomTo = useCallback((id: NodeId, hint?: HoverState) => {
    const seq = ++zoomSeq.current;
    chart.current?.hover(null);
    // The screen changes over once the answers are in; only the newest zoom does.
    void askAhead.current(id).then(() => {
      if (!alive.current || zoomSeq.current !== seq) return;
      hover.set(null);
      setTab("folders");
      setFocusId(id);
      setFocusHint(hint ?? null);
    });
  }, [hover]);

  /** Set from the filter below, before any load of a render runs. */
  const filtered = useRef(false);
  // The chart's first slice was asked as the result came.
  const loader = useMemo(() => withFirstView(backend, phase.firstView), [backend, phase.firstView]);
  const { crumbs, view, contents, setContents, listFocus, largest, totals, loadSeq, askAhead: ask, askAgain, askNext } = useFocusLoad({
    backend: loader,
    rootId,
    drive: phase.drive,
    focusId,
    version,
    chart,
    alive,
    zoomTo,
    sort: sorts.contents,
    filtered,
  });
  askAhead.current = ask;
  const largestFolders = useLargestFolders(backend, largest, alive);
  const onCompareError = useCallback((error: string) => showToast(tf("growthFailed", { error }), 5000), [showToast, tf]);
  const refreshScreen = useRef(NO_SCREEN);
  const onRefreshed = useCallback(() => setVersion((v) => v + 1), []);
  const refresher = useRefresh({ backend, scanId: phase.done.scanId, readOnly, alive, screen: refreshScreen, onTreeChanged: onRefreshed, showToast });
  const scanId = refresher.scanId;
  const { snapshots, comparison, growth, choose } = useComparison({
    backend,
    scanId,
    readOnly,
    alive,
    version,
    historyEpoch,
    onError: onCompareError,
    filtered,
  });
  const changeIds = [focusId, ...contents.filter((c) => c.isDir).map((c) => c.id)];
  const focusChange = useCenterChange(comparison);
  const exportScan = useExport(backend, phase.done.path, scanId, showToast);
  const crumbsRef = useRef(crumbs);
  crumbsRef.current = crumbs;

  const listRef = useRef<HTMLUListElement>(null);
  const growthRef = useRef<HTMLDivElement>(null);
  const shownFocus = crumbs.length > 0 ? crumbs[crumbs.length - 1].id : null;
  const keepListFocus = useListFocus(listRef, contents, shownFocus);
  const moreRows = useMoreRows({ backend, focusId, contents, setContents, loadSeq, alive, list: listRef, sort: sorts.contents });

  const goUp = useCallback(
    (byKey = false) => {
      const cs = crumbsRef.current;
      if (cs.length < 2) return;
      const parent = cs[cs.length - 2].id;
      // From the keyboard, the focus lands on the row of the folder just left.
      if (byKey) keepListFocus(parent, cs[cs.length - 1].id);
      zoomTo(parent);
    },
    [zoomTo, keepListFocus],
  );
  const goUpByChart = useCallback(() => goUp(false), [goUp]);

  // The basket.
  const clearHover = useCallback(() => {
    hover.set(null);
    chart.current?.hover(null);
  }, [hover]);
  const onTreeChanged = useCallback(
    (asked?: unknown) => {
      askAgain(asked);
      setVersion((v) => v + 1);
    },
    [askAgain],
  );
  const { basket, drawerOpen, setDrawerOpen, moving, banner, basketButton, toggleCleanup, addToBasket, removeFromBasket, remapBasket, runCleanup } =
    useCleanup({ backend, scanId, showToast, alive, crumbs: crumbsRef, zoomTo, clearHover, onTreeChanged });
  const filter = useFilter({ backend, focusId, alive, onChanged: onTreeChanged, askNext, drawerOpen, addToBasket, openDrawer: () => setDrawerOpen(true) });

  filtered.current = filter.spec !== null;

  useUpKeys(drawerOpen, () => setDrawerOpen(false), goUp);

  // Derived values. The growth tab goes with the comparison, which compares whole scans: under a
  // filter the sizes shown are the matching files' only, so no change is shown against them.
  const compared = filter.spec ? null : comparison;
  const sizesThen = useSizesThen(backend, compared, changeIds, version, alive);
  const shownTab: Tab = tab === "growth" && !compared ? "folders" : tab;
  const figures = focusFigures({
    focusId, view, crumbs, hint: focusHint, scanSize: phase.done.size, scanFiles: phase.done.files, scanPath: phase.path,
  });
  const { viewOfFocus, crumbsOfFocus, focusSize, focusName, focusFiles } = figures;
  refreshScreen.current = { focusId, focusName, drawerOpen, remapBasket };
  const hiddenRows = shownTab === "folders" && viewOfFocus ? Math.max(0, figures.childCount - contents.length) : 0;
  const crumbNames = crumbs.map((c) => c.name);
  const { rowPath, folderOf, rowProtected } = rowPaths(shownTab, crumbNames, largestFolders, platform);
  const follow = useFollowChanges(backend, phase.done.scanId, platform, { onRefreshed: refresher.followed, ownTree: refresher.ownTree });

  const center = centerContent(texts, {
    banner, focusId, rootId, figures, crumbNames, platform, measure: phase.done.measure,
    // The focus's change since the compared scan, under its size.
    change: focusChange(compared && (focusId === rootId ? compared.before : sizesThen.get(focusId)), focusSize),
  });

  // Chart callbacks: a folder's arc zooms, a file's picks its row; an arc's actions are a row's.
  // Copying a path is one action wherever it is asked for.
  const copyPath = (id: NodeId) => void backend.copyPath(id).then(() => showToast(t("pathCopied"), 3000), () => {});
  const arcs = useChartActions({
    list: listRef, tab: shownTab, hover, platform, crumbNames: crumbsOfFocus ? crumbNames : [], readOnly,
    inBasket: (id) => basket.has(id), zoomTo, reveal, copy: copyPath, refresh: refresher.refresh,
    toggle: (item, path) => (path !== null && crumbsOfFocus ? toggleCleanup(item, path) : toggleByCopiedPath(item)),
  });
  const onChartHover = useCallback((n: SNode | null) => hover.set(n ? hoverRecord(n) : null), [hover]);

  const toggleByCopiedPath = (item: Item) =>
    backend.copyPath(item.id).then(
      (path) => alive.current && toggleCleanup(item, typeof path === "string" && path ? path : item.name),
      () => alive.current && toggleCleanup(item, item.name),
    );
  const onToggleRow = (item: Item) => {
    if (shownTab === "folders") toggleCleanup(item, joinPath([...crumbNames, item.name], platform));
    else void toggleByCopiedPath(item);
  };

  // Rows.
  const shown = shownTab === "folders" ? contents : sortLargest(largest, sorts.largest);
  useScrollMemory(shownTab === "growth" ? "growth" : `${shownTab}:${listFocus}`, () =>
    shownTab === "growth" ? growthRef.current : listRef.current,
  );
  /** A growth row's actions: those of a contents row, on the folder as it is now. */
  const growthActions = (change: Change): GrowthActions => {
    const path = joinPath([phase.done.path, ...change.path.split("/")], platform);
    return {
      onZoom: () => zoomTo(change.id),
      onReveal: readOnly ? undefined : () => reveal(change.id),
      onCopy: () => copyPath(change.id),
      onToggleBasket: readOnly ? undefined : () => toggleCleanup(changeItem(change), path),
      inBasket: basket.has(change.id),
      isProtected: isProtectedPath(path, platform),
    };
  };
  const tabs: readonly Tab[] = compared ? ["folders", "largest", "growth"] : ["folders", "largest"];
  const rowHover = (item: Item, on: boolean) => {
    chart.current?.hover(on ? item.id : null);
    hover.set(on ? hoverRecord(item) : null);
  };

  return (
    <div className="flex h-full min-h-0 flex-col">
      <TopBar
        onMenu={onMenu}
        left={<Breadcrumbs crumbs={crumbs} platform={platform} onHome={onHome} onSelect={(id) => zoomTo(id)} />}
        right={
          <ResultsActions
            onExport={() => void exportScan()}
            onRescan={onRescan}
            basket={readOnly ? undefined : { count: basket.size, onOpen: () => setDrawerOpen(true), button: basketButton }}
          />
        }
      />
      <div className="grid min-h-0 flex-1 grid-cols-1 gap-4 overflow-y-auto px-4 pb-4 sm:px-6 md:grid-cols-[minmax(0,3fr)_minmax(320px,2fr)] md:overflow-hidden">
        <section aria-label={t("resultTitle")} className="relative h-[min(88vw,560px)] min-h-[360px] min-w-0 md:h-auto">
          <Sunburst
            ref={chart}
            dark={dark}
            label={chartLabel(texts, focusName, contents)}
            onSelect={arcs.onSelect}
            onHover={onChartHover}
            onUp={goUpByChart}
            onMenu={arcs.onMenu}
          >
            <CenterFit>
              <ChartCenter
                hover={hover}
                focusId={focusId}
                focusSize={focusSize}
                content={center}
                pinned={Boolean(banner)}
                onNameClick={goUpByChart}
                onRefresh={refresher.refresh && (() => void refresher.refresh!(focusId, focusName))}
                refreshing={refresher.busy === focusId}
              />
            </CenterFit>
          </Sunburst>
          <SparseNote size={focusSize} files={focusFiles} measure={phase.done.measure} />
          {arcs.menu}
          <ExcludedLine excluded={phase.done.excluded} />
          <DriveAccount backend={backend} scanId={scanId} version={version} showToast={showToast} />
          {follow.limit !== null && (
            <p role="note" data-testid="follow-limit" className={`absolute inset-x-0 top-2 px-6 text-center text-xs ${muted}`}>
              {tf("followLimit", { limit: formatCount(follow.limit, language) })}
            </p>
          )}
          {crumbs.length > 1 && (
            <p className={`pointer-events-none absolute inset-x-0 bottom-1 text-center text-xs ${muted}`}>
              {t("upOneLevel")}: Backspace
            </p>
          )}
        </section>

        <div className={`${surface} relative flex min-h-[490px] min-w-0 flex-col overflow-hidden`}>
          <div className="flex min-h-0 flex-1 flex-col" inert={drawerOpen}>
            {readOnly && (
              <p role="note" data-testid="read-only-note" className={`px-4 pt-3 text-sm ${muted}`}>
                {t("readOnlyNote")}
              </p>
            )}
            <FilterBar filter={filter} focusFiles={focusFiles} focusSize={focusSize} readOnly={readOnly} />
            {!filter.spec && (
              <CompareBar
                snapshots={snapshots}
                comparison={comparison}
                rootSize={view?.id === rootId ? view.size : phase.done.size}
                onChoose={(key) => void choose(key)}
              />
            )}
            <div className="p-3">
              <ResultTabs tab={shownTab} tabs={tabs} onChange={setTab} />
            </div>

            {shownTab !== "growth" && <ListSortHeader tab={shownTab} lead={<FilterButton filter={filter} />} />}
            {shownTab === "growth" ? (
              <GrowthList
                ref={growthRef}
                growth={growth}
                since={compared ? formatDay(compared.time, language) : ""}
                rootName={phase.done.path}
                onFocus={(id) => zoomTo(id)}
                actionsOf={growthActions}
              />
            ) : (
              <ResultsList
                ref={listRef}
                tab={shownTab}
                listFocus={listFocus}
                items={shown}
                hiddenRows={hiddenRows}
                total={focusSize}
                dark={dark}
                hover={hover}
                inBasket={(id) => basket.has(id)}
                isProtected={rowProtected}
                folderOf={folderOf}
                onHover={rowHover}
                onOpen={(item, byKey) => {
                  if (shownTab !== "folders" || !item.isDir) return;
                  if (byKey) keepListFocus(item.id, null);
                  zoomTo(item.id, hoverRecord(item));
                }}
                onReveal={(item) => reveal(item.id)}
                onCopy={(item) => copyPath(item.id)}
                onRefresh={refresher.refresh && ((item) => void refresher.refresh!(item.id, item.name))}
                onToggleCleanup={onToggleRow}
                onMore={(byKey) => void moreRows.more(byKey)}
                moreBusy={moreRows.busy}
                staggerFrom={moreRows.staggerFrom}
                changeOf={(item) =>
                  shownTab === "folders" && item.isDir && compared ? rowChange(sizesThen.get(item.id), item.size) : undefined
                }
                changedOf={(item) => {
                  const path = item.isDir ? rowPath(item) : null;
                  return path !== null && follow.isChanged(path);
                }}
                readOnly={readOnly}
              />
            )}

            <CategoryLegend totals={totals} dark={dark} extra={<AgeBar backend={backend} focusId={focusId} version={version} dark={dark} onBand={(spec) => void filter.apply(spec)} />} />
          </div>

          <CleanupDrawer
            open={drawerOpen}
            entries={[...basket.values()]}
            busy={moving}
            onClose={() => setDrawerOpen(false)}
            onRemove={removeFromBasket}
            onConfirm={() => void runCleanup()}
          />
        </div>
      </div>
    </div>
  );
}

export default ResultsScreen;
