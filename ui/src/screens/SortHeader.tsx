// The header over a results list: a button per sort key, pressed again to turn the order round.
// One Tab stop; the arrow keys, Home and End move between the keys. Each key's cell says which
// order holds with aria-sort.
import { ArrowDown, ArrowUp } from "lucide-react";
import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from "react";
import type { SortKey } from "../backend/types";
import { useT } from "../utils/i18n";
import type { TranslationKey } from "../utils/texts";
import { focusRingInset, muted } from "../utils/styles";
import { CONTENTS_KEYS, LARGEST_KEYS, nextSort, setListSort, useListSorts, type ListSort } from "./useSortAndFilter";

export const SORT_LABEL: Record<SortKey, TranslationKey> = {
  size: "sortSize",
  name: "sortName",
  files: "sortFiles",
  modified: "sortModified",
};

export interface SortHeaderProps {
  /** Laid before the keys, outside the header's cells (the filter's button). */
  lead?: ReactNode;
  keys: readonly SortKey[];
  sort: ListSort;
  onChange: (sort: ListSort) => void;
}

export function SortHeader({ lead, keys, sort, onChange }: SortHeaderProps) {
  const { t, tf } = useT();
  const onKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (!["ArrowLeft", "ArrowRight", "Home", "End"].includes(e.key) || e.altKey || e.ctrlKey || e.metaKey) return;
    const buttons = [...e.currentTarget.querySelectorAll<HTMLButtonElement>("button")];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    e.preventDefault();
    let next = at;
    if (e.key === "ArrowRight") next = Math.min(buttons.length - 1, at + 1);
    else if (e.key === "ArrowLeft") next = Math.max(0, at - 1);
    else next = e.key === "Home" ? 0 : buttons.length - 1;
    buttons[next].focus();
  };
  const active = keys.includes(sort.key) ? sort.key : keys[keys.length - 1];
  return (
    <div className="flex items-center gap-1 px-3 pb-1">
      {lead}
      <div role="table" aria-label={t("sortHeader")} className="min-w-0 flex-1">
      <div role="row" className="flex items-center sm:gap-1" onKeyDown={onKey}>
        {keys.map((key) => {
          const on = key === sort.key;
          const label = t(SORT_LABEL[key]);
          const Arrow = sort.order === "asc" ? ArrowUp : ArrowDown;
          return (
            <div
              key={key}
              role="columnheader"
              aria-sort={on ? (sort.order === "asc" ? "ascending" : "descending") : "none"}
              className={key === "name" ? "mr-auto" : key === keys[0] ? "ml-auto" : ""}
            >
              <button
                type="button"
                data-sort-key={key}
                tabIndex={key === active ? 0 : -1}
                title={tf("sortByKey", { key: label })}
                onClick={() => onChange(nextSort(sort, key))}
                className={
                  "inline-flex min-h-8 cursor-pointer items-center gap-1 rounded-lg px-1 text-xs whitespace-nowrap sm:px-2 " +
                  "transition-colors duration-150 hover:bg-black/5 dark:hover:bg-white/10 " +
                  (on ? "font-semibold " : `${muted} `) +
                  focusRingInset
                }
              >
                {label}
                {on && <Arrow size={12} aria-hidden="true" />}
              </button>
            </div>
          );
        })}
      </div>
      </div>
    </div>
  );
}

/** The header of the shown tab's list, kept in the program's sort choice. */
export function ListSortHeader({ tab, lead }: { tab: "folders" | "largest"; lead?: ReactNode }) {
  const sorts = useListSorts();
  const list = tab === "folders" ? "contents" : "largest";
  return (
    <SortHeader
      lead={lead}
      keys={tab === "folders" ? CONTENTS_KEYS : LARGEST_KEYS}
      sort={sorts[list]}
      onChange={(sort) => setListSort(list, sort)}
    />
  );
}
