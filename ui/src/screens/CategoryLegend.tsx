// The shares of the six file categories below the focus: a bar and its legend.
import { motion } from "motion/react";
import type { ReactNode } from "react";
import type { CategoryTotals } from "../backend/types";
import { CATEGORY_DOT, CATEGORY_LABEL, CATEGORY_ORDER, type CategoryKey } from "../utils/categories";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import { gentle, paintsFlat } from "../utils/motion";
import { muted } from "../utils/styles";

export interface CategoryLegendProps {
  totals: CategoryTotals | readonly number[];
  dark: boolean;
  /** Shown under the legend (the bytes by age). */
  extra?: ReactNode;
}

export interface LegendEntry {
  category: CategoryKey;
  total: number;
  share: number;
}

/** Categories with bytes, largest first; ties keep the shared order. */
export function legendEntries(totals: readonly number[]): LegendEntry[] {
  const sum = totals.reduce((a, b) => a + b, 0) || 1;
  return CATEGORY_ORDER.map((category, i) => ({ category, total: totals[i] ?? 0, share: (totals[i] ?? 0) / sum }))
    .filter((e) => e.total > 0)
    .sort((a, b) => b.total - a.total);
}

export function CategoryLegend({ totals, dark, extra }: CategoryLegendProps) {
  const { t, language, units } = useT();
  const entries = legendEntries(totals);
  // Painted without compositing, moving shares would repaint the window on every frame of the zoom:
  // there the shares change in the render that brings them, not in a frame of their own after it.
  const flat = paintsFlat();
  return (
    <section className="border-t border-black/5 p-3 dark:border-white/10" aria-labelledby="categories-title">
      <h2 id="categories-title" className="sr-only">
        {t("categoriesTitle")}
      </h2>
      <div className="flex h-2 w-full overflow-hidden rounded-full bg-[#62748e26]">
        {entries.map((e) => (
          <motion.div
            key={e.category}
            className="h-full shrink-0"
            style={{ backgroundColor: CATEGORY_DOT(e.category, dark), ...(flat && { width: `${e.share * 100}%` }) }}
            initial={false}
            animate={flat ? undefined : { width: `${e.share * 100}%` }}
            transition={gentle}
          />
        ))}
      </div>
      <ul className="mt-3 flex flex-wrap gap-x-4 gap-y-1 text-xs">
        {entries.map((e) => (
          <li key={e.category} className="flex items-center gap-1.5 whitespace-nowrap">
            <span
              className="size-2.5 shrink-0 rounded-full"
              style={{ backgroundColor: CATEGORY_DOT(e.category, dark) }}
              aria-hidden="true"
            />
            <span>{t(CATEGORY_LABEL[e.category])}</span>
            <span className={`tabular-nums ${muted}`}>{formatBytes(e.total, language, units)}</span>
          </li>
        ))}
      </ul>
      {extra}
    </section>
  );
}
