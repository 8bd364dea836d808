import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { AnimatePresence, LayoutGroup, motion } from "motion/react";
import type { Backend, Drive, ScanDone } from "./backend/types";
import { EMPTY_PROGRESS, type Phase } from "./phase";
import { ClearHistory } from "./components/ClearHistory";
import { PathDialogHost } from "./components/pathDialog/PathDialogHost";
import { SettingsMenu } from "./components/SettingsMenu";
import { ToastHost } from "./components/ToastHost";
import { useIsDark } from "./hooks/useIsDark";
import type { Settings } from "./hooks/useSettings";
import { useToast } from "./hooks/useToast";
import { HomeScreen } from "./screens/HomeScreen";
import { ResultsScreen } from "./screens/ResultsScreen";
import { LastMoveOffer } from "./screens/LastMoveOffer";
import { ScanScreen } from "./screens/ScanScreen";
import { MeasureSwitchContext } from "./screens/SparseNote";
import { FollowChangesContext } from "./screens/useFollowChanges";
import { LastMoveContext, useLastMoveTracking } from "./screens/useLastMove";
import { useOpenScan } from "./screens/useOpenScan";
import { useT } from "./utils/i18n";
import { defaultFade } from "./utils/motion";
import { askStart, startFolderScan, type ScanStarter, type StartAnswer } from "./startScan";
import { askFirstView } from "./screens/firstView";

const UpdatesModal = lazy(() => import("./components/UpdatesModal"));

const screenMotion = {
  home: {
    initial: { opacity: 0 },
    animate: { opacity: 1, transition: defaultFade },
    exit: { opacity: 0, scale: 0.96, transition: { duration: 0.24 } },
  },
  scan: {
    initial: { opacity: 0 },
    animate: { opacity: 1, transition: defaultFade },
    exit: { opacity: 0, transition: { duration: 0.24 } },
  },
  results: {
    initial: { opacity: 0 },
    animate: { opacity: 1, transition: defaultFade },
    exit: { opacity: 0, transition: defaultFade },
  },
};

export interface ScreenProps {
  backend: Backend | null;
  settings: Settings;
  /** What the program was started on, asked before the screen mounted; else the screen asks. */
  start?: Promise<StartAnswer>;
  /** The answer of `start`, when it was there before the screen mounted: a folder's scan then
   *  shows from the first render on. */
  startAnswer?: StartAnswer;
}

/** The phase machine: which screen shows, the scan's subscriptions, toasts, menu and dialog. */
export function Screen({ backend: given, settings, start, startAnswer }: ScreenProps) {
  const { t, tf, tn } = useT();
  // Every call that may end the last move's record asks for it again.
  const { backend, move, refresh: refreshMove } = useLastMoveTracking(given);
  // Texts of events that arrive later come from the language current then.
  const tRef = useRef(t);
  tRef.current = t;
  const tfRef = useRef(tf);
  tfRef.current = tf;
  const [historyEpoch, setHistoryEpoch] = useState(0);
  const dark = useIsDark();
  const [phase, setPhase] = useState<Phase>(() =>
    given && startAnswer?.kind === "folder" ? { kind: "scanning", path: startAnswer.path, progress: EMPTY_PROGRESS } : { kind: "home" },
  );
  const [menuOpen, setMenuOpen] = useState(false);
  const [updatesOpen, setUpdatesOpen] = useState(false);
  const { toast, showToast, dismissToast } = useToast();
  const phaseRef = useRef(phase);
  phaseRef.current = phase;

  // The current scan's subscriptions, and a counter that tells a scan's callbacks whether they are still current.
  const unsubscribe = useRef<(() => void) | null>(null);
  const scanSeq = useRef(0);
  // Numbers the finished scans: each one keys a results screen of its own, whatever the backend reports.
  const resultSeq = useRef(0);

  const endSubscription = useCallback(() => {
    const end = unsubscribe.current;
    unsubscribe.current = null;
    end?.();
  }, []);

  useEffect(
    () => () => {
      scanSeq.current++;
      endSubscription();
    },
    [endSubscription],
  );

  // A saved scan or a folder named when the program started is opened or scanned at once, the
  // first time the page asks: usually the page asked before this screen mounted, and the folder's
  // scan is under way already.
  const askedStart = useRef(false);
  const onScanRef = useRef<(path: string, drive?: Drive, begun?: ScanStarter) => void>(() => {});
  const openFileRef = useRef<(file: string) => Promise<void>>(async () => {});
  useEffect(() => {
    if (!backend || askedStart.current) return;
    askedStart.current = true;
    void (async () => {
      const answer = await (start ?? askStart(backend, () => ({ measure: measure.current, exclusions: exclusions.current }))).catch(() => null);
      if (answer?.kind === "file") await openFileRef.current(answer.file);
      else if (answer?.kind === "folder") onScanRef.current(answer.path, undefined, answer.scan);
    })();
    // The start is asked once, for the first backend.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [backend]);

  // With the native backend, links that would open a new window go to the default browser instead.
  useEffect(() => {
    if (!backend || backend.isDemo) return;
    const onClick = (event: MouseEvent) => {
      const link = (event.target as Element | null)?.closest?.("a");
      if (!link || link.target !== "_blank" || !link.href) return;
      event.preventDefault();
      backend.openUrl(link.href).catch(() => {});
    };
    document.addEventListener("click", onClick);
    return () => document.removeEventListener("click", onClick);
  }, [backend]);

  // Scans start with the measure chosen at that moment.
  const measure = useRef(settings.measure);
  measure.current = settings.measure;
  const exclusions = useRef(settings.exclusions);
  exclusions.current = settings.exclusions;

  const onOpened = useCallback(
    (done: ScanDone, file: string) => {
      // An opened file replaces a running scan's tree, as it does on the native side.
      scanSeq.current++;
      endSubscription();
      const screen = ++resultSeq.current;
      const firstView = backend ? askFirstView(backend, done.rootId) : undefined;
      setPhase({ kind: "results", path: done.path, done, screen, file, firstView });
    },
    [backend, endSubscription],
  );
  const { openFile, pickAndOpen } = useOpenScan({ backend, measure, onOpened, showToast, tf: tfRef });
  openFileRef.current = openFile;

  const onScan = useCallback(
    (path: string, drive?: Drive, begun?: ScanStarter) => {
      if (!backend) return;
      endSubscription();
      const seq = ++scanSeq.current;
      const current = () => scanSeq.current === seq;
      // Set once this scan's done or error event has arrived, possibly before startScan resolved.
      let finished = false;
      setPhase({ kind: "scanning", path, drive, progress: EMPTY_PROGRESS });
      // A scan begun before this screen mounted misses the last move's refresh when it ends.
      const begin: ScanStarter = begun
        ? (handlers) =>
            begun({ ...handlers, onDone: (done) => (handlers.onDone(done), refreshMove?.()) }).finally(() => refreshMove?.())
        : (handlers) => startFolderScan(backend, path, handlers, { measure: measure.current, exclusions: exclusions.current });
      begin({
          onProgress: (progress) => {
            if (!current()) return;
            setPhase((p) => (p.kind === "scanning" ? { ...p, progress } : p));
          },
          onDone: (done) => {
            if (!current()) return;
            performance.mark?.("tallyroot:scan-done");
            finished = true;
            endSubscription();
            const screen = ++resultSeq.current;
            // The chart's slice is asked now, so that its answer comes while the screen renders.
            const firstView = askFirstView(backend, done.rootId);
            setPhase((p) => (p.kind === "scanning" ? { kind: "results", path, drive, done, screen, firstView } : p));
          },
          onError: (code) => {
            if (!current()) return;
            finished = true;
            scanSeq.current++;
            endSubscription();
            setPhase({ kind: "home" });
            if (code === "notFound") showToast(tRef.current("scanNotFound"), 5000);
            else if (code === "tooMany") showToast(tRef.current("scanTooMany"), 5000);
          },
        })
        .then(
          (end) => {
            // A scan that ended, was stopped or was replaced meanwhile ends its subscriptions at once.
            if (current() && !finished) unsubscribe.current = end;
            else end();
          },
          () => {
            if (!current()) return;
            scanSeq.current++;
            setPhase({ kind: "home" });
          },
        );
    },
    [backend, endSubscription, showToast, refreshMove],
  );
  onScanRef.current = onScan;

  const onStop = useCallback(async () => {
    if (!backend) return;
    const stopped = phaseRef.current.kind === "scanning" ? phaseRef.current.path : null;
    try {
      await backend.cancelScan();
    } catch {
      // The scan screen's Stop leads home whatever the native side answered.
    }
    scanSeq.current++;
    endSubscription();
    setPhase({ kind: "home" });
    showToast(stopped ? tfRef.current("scanStoppedAt", { path: stopped }) : tRef.current("scanStopped"));
  }, [backend, endSubscription, showToast]);

  // A result in the other measure is scanned again, for the same folder, in the new one.
  useEffect(() => {
    const shown = phaseRef.current;
    if (shown.kind !== "results" || shown.done.measure === settings.measure) return;
    if (shown.file !== undefined) void openFile(shown.file, settings.measure);
    else onScan(shown.path, shown.drive);
  }, [settings.measure, onScan, openFile]);

  // Putting the last move back from the drawer or the menu: the results are loaded afresh, as the
  // tree has its items back.
  const [puttingBack, setPuttingBack] = useState(false);
  const tnRef = useRef(tn);
  tnRef.current = tn;
  const putBack = useCallback(async () => {
    if (!backend || puttingBack) return;
    setPuttingBack(true);
    let restored: number;
    try {
      restored = await backend.undoTrash();
    } catch {
      showToast(tRef.current("undoFailed"), 5000);
      return;
    } finally {
      setPuttingBack(false);
    }
    showToast(tnRef.current("undoDone", restored, { n: restored }));
    setPhase((p) => (p.kind === "results" ? { ...p, screen: ++resultSeq.current } : p));
  }, [backend, puttingBack, showToast]);
  const lastMove = useMemo(() => ({ move, putBack: () => void putBack(), busy: puttingBack }), [move, putBack, puttingBack]);

  const onHome = useCallback(() => setPhase({ kind: "home" }), []);
  const onMenu = useCallback(() => setMenuOpen(true), []);
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  const openUpdates = useCallback(() => setUpdatesOpen(true), []);
  const closeUpdates = useCallback(() => setUpdatesOpen(false), []);

  let key: string | null = null;
  let content: ReactNode = null;
  if (backend) {
    if (phase.kind === "home") {
      key = "home";
      content = <HomeScreen backend={backend} onScan={onScan} onOpenFile={() => void pickAndOpen()} onMenu={onMenu} />;
    } else if (phase.kind === "scanning") {
      key = "scan";
      content = <ScanScreen phase={phase} onStop={onStop} onMenu={onMenu} />;
    } else {
      key = `results:${phase.screen}`;
      // A tree read from a file is read again from that file.
      const file = phase.file;
      const rescan = file !== undefined ? () => void openFile(file) : () => onScan(phase.path, phase.drive);
      content = (
        <ResultsScreen
          backend={backend}
          phase={phase}
          dark={dark}
          onRescan={rescan}
          onHome={onHome}
          onMenu={onMenu}
          showToast={showToast}
          historyEpoch={historyEpoch}
        />
      );
    }
  }
  const motionKind = phase.kind === "home" ? "home" : phase.kind === "scanning" ? "scan" : "results";

  return (
    <LastMoveContext.Provider value={lastMove}>
      <MeasureSwitchContext.Provider value={settings.setMeasure}>
        <FollowChangesContext.Provider value={settings.followChanges === true}>
          <div className="relative h-full overflow-hidden">
            <LayoutGroup>
              <AnimatePresence initial={false}>
                {key && (
                  <motion.div
                    key={key}
                    className="absolute inset-0 flex flex-col"
                    {...screenMotion[motionKind]}
                  >
                    {content}
                  </motion.div>
                )}
              </AnimatePresence>
            </LayoutGroup>
            {menuOpen && (
              <SettingsMenu settings={settings} onClose={closeMenu} onUpdates={openUpdates}>
                <LastMoveOffer />
                {backend && (
                  <ClearHistory backend={backend} showToast={showToast} onCleared={() => setHistoryEpoch((n) => n + 1)} />
                )}
              </SettingsMenu>
            )}
            {updatesOpen && (
              <Suspense fallback={null}>
                <UpdatesModal onClose={closeUpdates} />
              </Suspense>
            )}
            <PathDialogHost />
            <ToastHost toast={toast} onDismiss={dismissToast} />
          </div>
        </FollowChangesContext.Provider>
      </MeasureSwitchContext.Provider>
    </LastMoveContext.Provider>
  );
}
