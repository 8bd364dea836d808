// The segmented control over the results list: the folder's contents, its largest files, and what
// changed since an earlier scan when there is one to compare with.
import { motion } from "motion/react";
import type { KeyboardEvent as ReactKeyboardEvent } from "react";
import { useT } from "../utils/i18n";
import { snappy } from "../utils/motion";
import { focusRingInset } from "../utils/styles";

export type Tab = "folders" | "largest" | "growth";

export const TAB_LABEL = { folders: "tabFolders", largest: "tabLargest", growth: "tabGrowth" } as const;

const TWO_TABS: readonly Tab[] = ["folders", "largest"];

export interface ResultTabsProps {
  tab: Tab;
  onChange: (tab: Tab) => void;
  /** The tabs shown, in order. */
  tabs?: readonly Tab[];
}

export function ResultTabs({ tab, onChange, tabs = TWO_TABS }: ResultTabsProps) {
  const { t } = useT();

  const onKey = (e: ReactKeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const at = Math.max(0, tabs.indexOf(tab));
    const next = tabs[(at + (e.key === "ArrowRight" ? 1 : tabs.length - 1)) % tabs.length];
    onChange(next);
    document.getElementById(`results-tab-${next}`)?.focus();
  };

  return (
    <div role="tablist" className="flex rounded-2xl bg-black/5 p-1 dark:bg-[#1d293dcc]" onKeyDown={onKey}>
      {tabs.map((value) => {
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
            onClick={() => onChange(value)}
            className={
              "relative min-h-11 flex-1 cursor-pointer whitespace-nowrap rounded-xl text-sm font-semibold " +
              (tabs.length > 2 ? "px-2 " : "px-4 ") +
              focusRingInset
            }
          >
            {selected && (
              <motion.span
                layoutId="results-tab-pill"
                className="absolute inset-0 rounded-xl bg-white shadow-[0_1px_3px_#0000001a,0_1px_2px_-1px_#0000001a] dark:bg-[#314158]"
                transition={snappy}
              />
            )}
            <span className="relative">{t(TAB_LABEL[value])}</span>
          </button>
        );
      })}
    </div>
  );
}
