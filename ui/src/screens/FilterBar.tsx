// The filter bar of the results screen: name or pattern, kind, least size and a period with quick
// picks for old files. While a filter is on, a band says so with the matching files below the
// focus, clears it in one click, and puts those files in the basket at once.
import { Filter, X } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { FilterSpec } from "../backend/types";
import { CATEGORY_LABEL, CATEGORY_ORDER, type CategoryKey } from "../utils/categories";
import { formatBytes, formatCount, unitBytes, type UnitSystem } from "../utils/format";
import { useT } from "../utils/i18n";
import { focusRing, focusRingInset, iconBtn, muted, secondaryBtn } from "../utils/styles";
import { ADD_ALL_LIMIT, type FilterState } from "./useFilter";

/** The least sizes offered: 1, 10 and 100 MB and 1 GB in the units the page writes. */
const sizeChoices = (units: UnitSystem) => [1, 10, 100].map((n) => n * unitBytes(units, 2)).concat(unitBytes(units, 3));
/** Quick picks "older than": months back from today. */
export const OLDER_PICKS = [1, 12, 24, 60];

/** yyyy-mm-dd of a local date. */
const dayText = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
/** The local midnight that starts a yyyy-mm-dd day, in seconds; undefined for no day. */
export function dayStart(text: string): number | undefined {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime() / 1000 : undefined;
}
/** Today `months` months back, as yyyy-mm-dd. */
export function monthsBack(months: number, now = new Date()): string {
  const d = new Date(now.getFullYear(), now.getMonth() - months, 1);
  const last = new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();
  return dayText(new Date(d.getFullYear(), d.getMonth(), Math.min(now.getDate(), last)));
}

/** The bar's fields as typed. */
interface FilterFields {
  name: string;
  category: CategoryKey | "";
  minSize: string;
  after: string;
  before: string;
}

/** The spec that the fields stand for; empty fields ask for nothing. */
export function specOf(f: FilterFields): FilterSpec {
  const spec: FilterSpec = {};
  if (f.name.trim() !== "") spec.name = f.name.trim();
  if (f.category !== "") spec.categories = [f.category];
  if (f.minSize !== "") spec.minSize = Number(f.minSize);
  const from = dayStart(f.after);
  const until = dayStart(f.before);
  if (from !== undefined) spec.modifiedAfter = from;
  if (until !== undefined) spec.modifiedBefore = until;
  return spec;
}

/** The fields that show a spec: its days as the local days they fall on. */
function fieldsOf(spec: FilterSpec | null): FilterFields {
  const day = (seconds: number | undefined) => (seconds === undefined ? "" : dayText(new Date(seconds * 1000)));
  return {
    name: spec?.name ?? "",
    category: spec?.categories?.[0] ?? "",
    minSize: spec?.minSize === undefined ? "" : String(spec.minSize),
    after: day(spec?.modifiedAfter),
    before: day(spec?.modifiedBefore),
  };
}

export function FilterButton({ filter }: { filter: FilterState }) {
  const { t } = useT();
  if (!filter.available) return null;
  return (
    <button
      type="button"
      className={
        "inline-flex size-8 shrink-0 cursor-pointer items-center justify-center rounded-lg transition-colors duration-150 " +
        "hover:bg-black/5 dark:hover:bg-white/10 aria-pressed:bg-[#432dd71a] aria-pressed:text-[#432dd7] " +
        `dark:aria-pressed:bg-[#a3b3ff26] dark:aria-pressed:text-[#a3b3ff] ${focusRingInset}`
      }
      aria-label={t("filterOpen")}
      title={t("filterOpen")}
      aria-expanded={filter.open}
      aria-pressed={filter.spec !== null}
      onClick={() => {
        filter.setOpen(!filter.open);
        if (!filter.open) requestAnimationFrame(() => filter.focusField.current?.focus());
      }}
    >
      <Filter size={16} aria-hidden="true" />
    </button>
  );
}

const field = `min-h-9 rounded-xl border border-black/10 bg-white px-2 text-sm dark:border-white/10 dark:bg-[#1d293d] ${focusRing}`;

export interface FilterBarProps {
  filter: FilterState;
  /** The focus's matching files and bytes. */
  focusFiles: number;
  focusSize: number;
  readOnly: boolean;
}

export function FilterBar({ filter, focusFiles, focusSize, readOnly }: FilterBarProps) {
  const { t, tf, language, units } = useT();
  const [name, setName] = useState("");
  const [category, setCategory] = useState<CategoryKey | "">("");
  const [minSize, setMinSize] = useState("");
  const [after, setAfter] = useState("");
  const [before, setBefore] = useState("");

  const fields: FilterFields = { name, category, minSize, after, before };
  const spec = specOf(fields);
  const key = JSON.stringify(spec);
  /** The spec the fields last stood for, set or not: the fields apply when they change from it. */
  const sent = useRef(JSON.stringify({}));

  // The fields apply as they change: a key stroke, a choice or a quick pick sets the filter at
  // once (the filter takes the newest spec when one comes while another is being set); emptied,
  // they clear it.
  useEffect(() => {
    if (key === sent.current) return;
    sent.current = key;
    if (Object.keys(spec).length === 0) void filter.clear(true);
    else void filter.apply(spec, true);
    // The spec's text stands for the spec.
  }, [key]);

  // A filter asked for elsewhere (a band of the age bar) or cleared (Escape, the band's button)
  // shows in the fields.
  useEffect(() => {
    if (filter.asked.count === 0) return;
    const shown = fieldsOf(filter.asked.spec);
    sent.current = JSON.stringify(specOf(shown));
    setName(shown.name);
    setCategory(shown.category);
    setMinSize(shown.minSize);
    setAfter(shown.after);
    setBefore(shown.before);
  }, [filter.asked.count]);

  // The fields have applied already: Enter only keeps the page where it is.
  const submit = (e: FormEvent) => e.preventDefault();
  const p = filter.problem;
  const problem =
    p === null
      ? null
      : p.kind === "badPattern"
        ? t("filterBadPattern")
        : p.kind === "badDates"
          ? t("filterBadDates")
          : p.kind === "tooMany"
            ? tf("filterTooMany", { n: formatCount(p.limit, language) })
            : tf("filterFailed", { error: p.error });
  const size = formatBytes(focusSize, language, units);

  return (
    <div className="px-3 pt-3" data-testid="filter-bar">
      {filter.open && (
        <form role="search" aria-label={t("filterTitle")} onSubmit={submit} onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            filter.setOpen(false);
          }
        }} className="flex flex-wrap items-end gap-2 text-xs">
          <label className="flex min-w-40 flex-1 flex-col gap-1">
            <span className={muted}>{t("filterName")}</span>
            <input ref={filter.focusField} className={field} value={name} placeholder={t("filterNameHint")} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="flex flex-col gap-1">
            <span className={muted}>{t("filterCategory")}</span>
            <select className={field} value={category} onChange={(e) => setCategory(e.target.value as CategoryKey | "")}>
              <option value="">{t("filterAnyCategory")}</option>
              {CATEGORY_ORDER.map((c) => (
                <option key={c} value={c}>{t(CATEGORY_LABEL[c])}</option>
              ))}
            </select>
          </label>
          <label className="flex flex-col gap-1">
            <span className={muted}>{t("filterMinSize")}</span>
            <select className={field} value={minSize} onChange={(e) => setMinSize(e.target.value)}>
              <option value="">{t("filterAnySize")}</option>
              {sizeChoices(units).map((s) => (
                <option key={s} value={s}>{formatBytes(s, language, units)}</option>
              ))}
            </select>
          </label>
          <label className="flex flex-col gap-1">
            <span className={muted}>{t("filterAfter")}</span>
            <input type="date" className={field} value={after} onChange={(e) => setAfter(e.target.value)} />
          </label>
          <label className="flex flex-col gap-1">
            <span className={muted}>{t("filterBefore")}</span>
            <input type="date" className={field} value={before} onChange={(e) => setBefore(e.target.value)} />
          </label>
          <div role="group" aria-label={t("filterOlder")} className="flex flex-wrap items-center gap-1">
            <span className={muted}>{t("filterOlder")}</span>
            {OLDER_PICKS.map((months) => {
              const day = monthsBack(months);
              const label = months === 1 ? t("filterMonth") : months === 12 ? t("filterYear") : tf("filterYears", { n: months / 12 });
              return (
                <button key={months} type="button" aria-pressed={before === day && after === ""} className={`${secondaryBtn} min-h-9 px-2 text-xs`}
                  onClick={() => { setAfter(""); setBefore(day); }}>
                  {label}
                </button>
              );
            })}
          </div>
        </form>
      )}
      {problem !== null && <p role="alert" className="pt-2 text-xs text-[#c70036] dark:text-[#ff8fa3]">{problem}</p>}
      {filter.spec !== null && (
        <div role="status" data-testid="filter-band" className="mt-2 flex flex-wrap items-center gap-2 rounded-2xl bg-[#432dd71a] px-3 py-1.5 text-xs dark:bg-[#a3b3ff26]">
          <span className="min-w-0 flex-1">{tf("filterActive", { n: formatCount(focusFiles, language), size })}</span>
          {!readOnly && focusFiles > 0 && (
            <button type="button" className={`${secondaryBtn} min-h-8 px-2 text-xs`} disabled={filter.busy || focusFiles > ADD_ALL_LIMIT}
              onClick={() => void filter.addAll()}>
              {tf("filterAddAll", { n: formatCount(focusFiles, language), size })}
            </button>
          )}
          <button type="button" className={`${iconBtn} size-8`} aria-label={t("filterClear")} title={`${t("filterClear")} (Esc)`} onClick={() => void filter.clear()}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
    </div>
  );
}
