// A folder's change since the compared scan: its signed size in the colour of its direction, or a
// "new" mark for a folder the earlier scan did not have.
import { formatChange } from "../utils/changeFormat";
import { useT } from "../utils/i18n";
import { muted } from "../utils/styles";

export type RowChange = { kind: "new" } | { kind: "delta"; delta: number };

/** Text colours of a change: growth takes room, so it is drawn in the warning colour. */
export const CHANGE_TONE = {
  up: "text-[#c70036] dark:text-[#ff8fa3]",
  down: "text-[#007a55] dark:text-[#5ee9b5]",
  none: muted,
} as const;

export const toneOf = (delta: number): keyof typeof CHANGE_TONE => (delta > 0 ? "up" : delta < 0 ? "down" : "none");

/** The small pill that marks a new or gone folder. */
export function StatusMark({ text }: { text: string }) {
  return (
    <span className="shrink-0 rounded-lg bg-[#e0e7ff] px-1.5 py-px text-[11px] font-semibold leading-4 text-[#372aac] dark:bg-[#312c85] dark:text-[#e0e7ff]">
      {text}
    </span>
  );
}

/** What `before` (the size then, null for none) and `now` make of a row: nothing when unchanged. */
export function rowChange(before: number | null | undefined, now: number): RowChange | undefined {
  if (before === undefined) return undefined;
  if (before === null) return { kind: "new" };
  return now === before ? undefined : { kind: "delta", delta: now - before };
}

export function ChangeText({ change }: { change: RowChange }) {
  const { t, language } = useT();
  if (change.kind === "new") return <StatusMark text={t("growthNew")} />;
  return (
    <span data-testid="row-change" className={`text-xs font-semibold tabular-nums ${CHANGE_TONE[toneOf(change.delta)]}`}>
      {formatChange(change.delta, language)}
    </span>
  );
}
