import { motion } from "motion/react";
import type { Drive, ScanProgress } from "../backend/types";
import { TopBar } from "../components/TopBar";
import { useAnimatedNumber } from "../hooks/useAnimatedNumber";
import { useIsDark } from "../hooks/useIsDark";
import { formatBytes, formatCount, middleEllipsis } from "../utils/format";
import { VisibleName } from "../components/VisibleName";
import { useT } from "../utils/i18n";
import { gentle } from "../utils/motion";
import { stripTrailingSeparators } from "../utils/paths";
import { visibleName } from "../utils/visibleName";
import { muted, secondaryBtn } from "../utils/styles";
import { ScanRings } from "./ScanRings";

export interface ScanningPhaseView {
  kind: "scanning";
  path: string;
  drive?: Drive;
  progress: ScanProgress;
}

export interface ScanScreenProps {
  phase: ScanningPhaseView;
  onStop: () => void;
  onMenu: () => void;
}

/** Bytes a drive scan is expected to find: the drive's used space (df's Used, without the
 *  system's reserve), at least 1; 0 for a folder. */
export function expectedBytes(drive: Drive | undefined): number {
  return drive ? Math.max(1, drive.used) : 0;
}

export function progressShare(bytes: number, expected: number): number {
  return expected > 0 ? Math.min(1, Math.max(0, bytes / expected)) : 0;
}

/** Shown while a scan runs: the live counters in the centre disc, the path being read, Stop. */
export function ScanScreen({ phase, onStop, onMenu }: ScanScreenProps) {
  const { t, tn, language, platform, units } = useT();
  const dark = useIsDark();
  const { progress } = phase;
  const bytes = useAnimatedNumber(progress.bytes, 300);
  const files = useAnimatedNumber(progress.files, 300);
  const expected = expectedBytes(phase.drive);
  const share = progressShare(progress.bytes, expected);
  const label = stripTrailingSeparators(phase.path, platform);

  return (
    <div className="flex h-full flex-col">
      <TopBar onMenu={onMenu} />
      <main aria-busy="true" className="flex min-h-0 flex-1 flex-col items-center justify-[safe_center] gap-6 overflow-y-auto px-4 pb-10">
        <h1 className="sr-only">{t("scanningTitle")}</h1>
        <div className="relative aspect-square shrink-0" style={{ width: "min(70vh, 520px, 90vw, 100vh - 240px)" }}>
          <ScanRings dark={dark} share={share} showProgress={expected > 0} />
          <motion.div
            layoutId="core"
            transition={{ layout: gentle }}
            style={{ borderRadius: "50%" }}
            className="absolute inset-[33%] flex items-center justify-center bg-[#432dd7] text-white shadow-[0_25px_50px_-12px_#312c854d]"
          >
            <div role="status" aria-live="polite" className="flex w-full min-w-0 flex-col items-center px-2 text-center">
              <VisibleName name={middleEllipsis(label, 18)} className="w-full truncate text-sm font-semibold opacity-80" />
              <span className="font-mono text-xl font-bold tabular-nums sm:text-2xl">{formatBytes(bytes, language, units)}</span>
              <span className="text-xs opacity-80">{tn("files", Math.round(files), { n: formatCount(files, language) })}</span>
            </div>
          </motion.div>
        </div>
        <div className="flex w-full max-w-md flex-col gap-3 text-center">
          <p className={`h-5 truncate text-sm ${muted}`} title={visibleName(progress.current)} data-testid="scan-current">
            <VisibleName name={middleEllipsis(progress.current, 64)} />
          </p>
          {expected > 0 && (
            <div className="h-1.5 overflow-hidden rounded-full bg-[#62748e26]" aria-hidden="true" data-testid="scan-bar">
              <motion.div
                className="h-full origin-left rounded-full bg-[#615fff]"
                initial={{ scaleX: 0 }}
                animate={{ scaleX: share }}
                transition={gentle}
              />
            </div>
          )}
          <div>
            <button type="button" className={secondaryBtn} onClick={onStop}>
              {t("stop")}
            </button>
          </div>
        </div>
      </main>
    </div>
  );
}
