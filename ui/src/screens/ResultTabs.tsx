// The segmented control over the results list: the folder's contents or its largest files.
import { motion } from "motion/react";
import type { KeyboardEvent as ReactKeyboardEvent } from "react";
import { useT } from "../utils/i18n";
import { snappy } from "../utils/motion";
import { focusRingInset } from "../utils/styles";

export type Tab = "folders" | "largest";

export const TAB_LABEL = { folders: "tabFolders", largest: "tabLargest" } as const;

export interface ResultTabsProps {
  tab: Tab;
  onChange: (tab: Tab) => void;
}

export function ResultTabs({ tab, onChange }: ResultTabsProps) {
  const { t } = useT();

  const onKey = (e: ReactKeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const next: Tab = tab === "folders" ? "largest" : "folders";
    onChange(next);
    document.getElementById(`results-tab-${next}`)?.focus();
  };

  return (
    <div role="tablist" className="flex rounded-2xl bg-black/5 p-1 dark:bg-[#1d293dcc]" onKeyDown={onKey}>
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
            onClick={() => onChange(value)}
            className={
              "relative min-h-11 flex-1 cursor-pointer whitespace-nowrap rounded-xl px-4 text-sm font-semibold " + focusRingInset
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
