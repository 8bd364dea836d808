// A folder's change since the compared scan: its signed size in the colour of its direction, or a
// mark for a folder that grew past the size below which the earlier scan kept no folders.
import type { ChangeStatus } from "../backend/types";
import { formatChange } from "../utils/changeFormat";
import { formatBytes, formatBytesApart, type UnitSystem } from "../utils/format";
import { useT } from "../utils/i18n";
import { muted } from "../utils/styles";
import type { Language, TextValues } from "../utils/texts";
import type { ShownThen } from "./useComparison";

/** "past": the earlier scan kept no folders under `threshold` bytes and did not hold this one, which
 *  is at least that large now. */
export type RowChange = { kind: "past"; threshold: number } | { kind: "delta"; delta: number };

/** Text colours of a change: growth takes room, so it is drawn in the warning colour. */
export const CHANGE_TONE = {
  up: "text-[#c70036] dark:text-[#ff8fa3]",
  down: "text-[#007a55] dark:text-[#5ee9b5]",
  none: muted,
} as const;

export const toneOf = (delta: number): keyof typeof CHANGE_TONE => (delta > 0 ? "up" : delta < 0 ? "down" : "none");

/** The small pill that marks a folder that grew past the threshold, or a gone one. */
export function StatusMark({ text }: { text: string }) {
  return (
    <span className="shrink-0 rounded-lg bg-[#e0e7ff] px-1.5 py-px text-[11px] font-semibold leading-4 text-[#372aac] dark:bg-[#312c85] dark:text-[#e0e7ff]">
      {text}
    </span>
  );
}

/** What the size then (undefined: not asked yet; null: nothing known) and `now` make of a row:
 *  nothing when unchanged or unknown. */
export function rowChange(before: ShownThen | undefined, now: number): RowChange | undefined {
  if (before === undefined || before === null) return undefined;
  if (typeof before === "object") return { kind: "past", threshold: before.past };
  return now === before ? undefined : { kind: "delta", delta: now - before };
}

/** The snapshot's threshold as the marks name it: "1 MB" rather than "1,0 MB". */
export const formatThreshold = (bytes: number, language: Language, units: UnitSystem) => formatBytes(bytes, language, units).replace(/[.,]0 /, " ");

/** The mark of a growth list entry of `status`, if it has one. */
export function ChangeMark({ status, threshold }: { status: ChangeStatus; threshold: number }) {
  const { t, tf, language, units } = useT();
  if (status === "past") return <StatusMark text={tf("growthPast", { size: formatThreshold(threshold, language, units) })} />;
  if (status === "gone") return <StatusMark text={t("growthGone")} />;
  return null;
}

/** "10,41 GB → 10,43 GB": both sizes with the fewest digits that tell them apart; for a folder
 *  that grew past the threshold, "onder 1 MB → 12,4 MB". */
export function changeSpan(
  before: number,
  now: number,
  status: ChangeStatus,
  threshold: number,
  tf: (key: "growthUnder", values: TextValues) => string,
  language: Language,
  units: UnitSystem,
): string {
  if (status === "past") return `${tf("growthUnder", { size: formatThreshold(threshold, language, units) })} → ${formatBytes(now, language, units)}`;
  const [then, later] = formatBytesApart(before, now, language, units);
  return `${then} → ${later}`;
}

export function ChangeText({ change }: { change: RowChange }) {
  const { tf, language, units } = useT();
  if (change.kind === "past") return <StatusMark text={tf("growthPast", { size: formatThreshold(change.threshold, language, units) })} />;
  return (
    <span data-testid="row-change" className={`text-xs font-semibold tabular-nums ${CHANGE_TONE[toneOf(change.delta)]}`}>
      {formatChange(change.delta, language, units)}
    </span>
  );
}
