// The path of the focus as a row of buttons, led by the way back to the drive list.
import { AnimatePresence, motion } from "motion/react";
import { ChevronRight, House } from "lucide-react";
import type { Crumb, NodeId } from "../backend/types";
import { useT } from "../utils/i18n";
import { ease } from "../utils/motion";
import { stripTrailingSeparators } from "../utils/paths";
import { focusRingInset, iconBtn, muted } from "../utils/styles";
import type { Platform } from "../utils/texts";

/** Fixed in both languages. */
const NAV_LABEL = "Kruimelpad";
const crumbMotion = { duration: 0.24, ease: ease.out };

export interface BreadcrumbsProps {
  crumbs: readonly Crumb[];
  platform: Platform;
  onHome: () => void;
  onSelect: (id: NodeId) => void;
}

export function Breadcrumbs({ crumbs, platform, onHome, onSelect }: BreadcrumbsProps) {
  const { t } = useT();
  return (
    <nav aria-label={NAV_LABEL} className="flex min-w-0 items-center gap-1">
      <button type="button" className={iconBtn} aria-label={t("backToHome")} title={t("backToHome")} onClick={onHome}>
        <House size={20} aria-hidden="true" />
      </button>
      <ol className="relative flex min-w-0 items-center gap-1 overflow-hidden">
        <AnimatePresence initial={false} mode="popLayout">
          {crumbs.map((c, i) => {
            const last = i === crumbs.length - 1;
            return (
              <motion.li
                key={c.id}
                layout="position"
                className="flex min-w-0 shrink items-center gap-1"
                initial={{ opacity: 0, x: 16 }}
                animate={{ opacity: 1, x: 0 }}
                exit={{ opacity: 0, x: 8 }}
                transition={crumbMotion}
              >
                {i > 0 && <ChevronRight size={16} className="shrink-0 opacity-50" aria-hidden="true" />}
                <button
                  type="button"
                  aria-current={last ? "location" : undefined}
                  onClick={() => onSelect(c.id)}
                  className={
                    "min-h-11 min-w-11 max-w-[16rem] truncate whitespace-nowrap rounded-xl px-2 text-sm cursor-pointer " +
                    "transition-colors duration-150 hover:bg-black/5 dark:hover:bg-white/10 " +
                    `${focusRingInset} ` +
                    (last ? "font-semibold" : muted)
                  }
                >
                  {stripTrailingSeparators(c.name, platform)}
                </button>
              </motion.li>
            );
          })}
        </AnimatePresence>
      </ol>
    </nav>
  );
}
