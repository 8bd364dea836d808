// The line above the results tabs: which earlier scan the figures are compared with, and the
// root's change since then.
import { useId } from "react";
import type { Comparison, Snapshot } from "../backend/types";
import { formatChange, formatDay, formatDayTime } from "../utils/changeFormat";
import { useT } from "../utils/i18n";
import { focusRing, muted } from "../utils/styles";
import type { CenterChange } from "./CenterLabel";
import { CHANGE_TONE, formatThreshold, toneOf } from "./ChangeText";
import type { ShownThen } from "./useComparison";

export interface CompareBarProps {
  snapshots: readonly Snapshot[];
  comparison: Comparison | null;
  /** The root's size now. */
  rootSize: number;
  onChoose: (key: string | null) => void;
}

const NONE = "";

/** "+3,2 GB sinds 12 dec", or "geen verandering sinds 12 dec". */
export function useChangeSince() {
  const { tf, language, units } = useT();
  return (delta: number, time: number) => {
    const date = formatDay(time, language);
    return delta === 0 ? tf("growthNoChange", { date }) : tf("growthSince", { n: formatChange(delta, language, units), date });
  };
}

/** The chart centre's short form of a folder's change, given its size then (null or undefined: not
 *  known) and now; nothing without a comparison or a change. */
export function useCenterChange(comparison: Comparison | null) {
  const { tf, language, units } = useT();
  const since = useChangeSince();
  return (before: ShownThen | undefined, now: number): CenterChange | undefined => {
    if (!comparison || before === undefined || before === null) return undefined;
    if (typeof before === "object") {
      const size = formatThreshold(before.past, language, units);
      return {
        text: tf("growthPast", { size }),
        tone: CHANGE_TONE.none,
        title: tf("growthPastSince", { size, date: formatDay(comparison.time, language) }),
      };
    }
    const delta = now - before;
    if (delta === 0) return undefined;
    return { text: formatChange(delta, language, units), tone: CHANGE_TONE[toneOf(delta)], title: since(delta, comparison.time) };
  };
}

export function CompareBar({ snapshots, comparison, rootSize, onChoose }: CompareBarProps) {
  const { t, language } = useT();
  const id = useId();
  const since = useChangeSince();
  if (snapshots.length === 0) return null;
  const delta = comparison ? rootSize - comparison.before : 0;
  return (
    <div className="flex flex-wrap items-center gap-x-3 gap-y-1 px-3 pt-3">
      <label htmlFor={id} className={`text-sm ${muted}`}>
        {t("compareLabel")}
      </label>
      <select
        id={id}
        value={comparison?.key ?? NONE}
        onChange={(e) => onChoose(e.target.value === NONE ? null : e.target.value)}
        className={
          "min-h-11 min-w-0 max-w-full cursor-pointer rounded-2xl bg-[#0000000d] px-3 text-sm font-semibold text-inherit " +
          `dark:bg-[#1d293dcc] dark:[color-scheme:dark] ${focusRing}`
        }
      >
        {snapshots.map((s) => (
          <option key={s.key} value={s.key}>
            {formatDayTime(s.time, language)}
          </option>
        ))}
        <option value={NONE}>{t("compareNone")}</option>
      </select>
      {comparison && (
        <span data-testid="root-change" className={`text-sm font-semibold tabular-nums ${CHANGE_TONE[toneOf(delta)]}`}>
          {since(delta, comparison.time)}
        </span>
      )}
    </div>
  );
}
