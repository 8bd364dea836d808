// The path of the focus as a row of buttons, led by the way back to the drive list. A deep path
// keeps its root, the current folder and its parent, and folds the levels between into one crumb
// that lists them; a narrow window keeps only the current folder and folds all above it.
import { AnimatePresence, motion } from "motion/react";
import { ChevronRight, House } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import type { Crumb, NodeId } from "../backend/types";
import { CutText } from "../components/CutText";
import { useT } from "../utils/i18n";
import { ease, paintsFlat } from "../utils/motion";
import { stripTrailingSeparators } from "../utils/paths";
import { iconBtn, muted } from "../utils/styles";
import type { Platform } from "../utils/texts";
import { HiddenCrumbs, crumbButton } from "./HiddenCrumbs";
import { NARROW, useMedia } from "./useCompactRows";

/** Fixed in both languages. */
const NAV_LABEL = "Kruimelpad";
const crumbMotion = { duration: 0.24, ease: ease.out };
/** Paths up to this many crumbs show them all. */
export const MAX_SHOWN_CRUMBS = 4;

/** The one crumb of a narrow window: it takes the room there is and is cut to it. */
const narrowCrumb = crumbButton.replace("min-w-11 max-w-[16rem]", "min-w-0 max-w-full").replace("px-2", "px-1.5");

export interface BreadcrumbsProps {
  crumbs: readonly Crumb[];
  platform: Platform;
  onHome: () => void;
  onSelect: (id: NodeId) => void;
}

type Shown =
  | { kind: "crumb"; crumb: Crumb; index: number }
  | { kind: "hidden"; crumbs: readonly Crumb[]; current?: Crumb };

/** The root, the folded middle (when there is one) and the last two crumbs; when `narrow`, the
 *  current crumb alone, as the button of a menu of the levels above it. */
export function shownCrumbs(crumbs: readonly Crumb[], narrow = false): Shown[] {
  const all = crumbs.map((crumb, index): Shown => ({ kind: "crumb", crumb, index }));
  if (narrow && crumbs.length > 1) return [{ kind: "hidden", crumbs: crumbs.slice(0, -1), current: crumbs[crumbs.length - 1] }];
  if (crumbs.length <= MAX_SHOWN_CRUMBS) return all;
  return [all[0], { kind: "hidden", crumbs: crumbs.slice(1, -2) }, ...all.slice(-2)];
}

/**
 * The crumbs' coming and going. Painted without compositing, moving crumbs would repaint the whole
 * window on every frame of the chart's zoom, and a leaving one for a frame after: there they
 * change in place, in the render that brings the new focus.
 */
function Presence({ animated, children }: { animated: boolean; children: ReactNode }) {
  return animated ? (
    <AnimatePresence initial={false} mode="popLayout">
      {children}
    </AnimatePresence>
  ) : (
    children
  );
}

export function Breadcrumbs({ crumbs, platform, onHome, onSelect }: BreadcrumbsProps) {
  const { t } = useT();
  const narrow = useMedia(NARROW);
  const last = crumbs.length - 1;
  const flat = paintsFlat();
  const nav = useRef<HTMLElement>(null);
  // A level picked from the folded crumb's menu: the menu and maybe its crumb are gone, so the
  // focus goes on to the crumb of the new current folder.
  const refocus = useRef(false);
  useEffect(() => {
    if (!refocus.current) return;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    refocus.current = false;
    // By id: a leaving crumb may still carry the current mark while it fades.
    const current = crumbs[crumbs.length - 1];
    if (current) nav.current?.querySelector<HTMLElement>(`button[data-crumb-id="${current.id}"]`)?.focus();
  }, [crumbs]);
  const pick = (id: NodeId) => {
    refocus.current = true;
    onSelect(id);
  };
  return (
    <nav ref={nav} aria-label={NAV_LABEL} className="flex min-w-0 items-center gap-1">
      <button type="button" className={iconBtn} aria-label={t("backToHome")} title={t("backToHome")} onClick={onHome}>
        <House size={20} aria-hidden="true" />
      </button>
      <ol className="relative flex min-w-0 items-center gap-1 overflow-hidden">
        <Presence animated={!flat}>
          {shownCrumbs(crumbs, narrow).map((s, i) => {
            const current = s.kind === "crumb" && s.index === last;
            // The current crumb and its parent give way last; the root and the folded middle first.
            // In a narrow window the current crumb, alone beside the fold, is cut to its room.
            let shrink = current ? "shrink-0" : s.kind === "crumb" && s.index === last - 1 ? "shrink" : "shrink-[8]";
            if (narrow) shrink = "shrink";
            return (
              <motion.li
                key={s.kind === "crumb" ? s.crumb.id : s.current ? `current:${s.current.id}` : "hidden"}
                layout={flat ? false : "position"}
                className={`flex min-w-0 items-center gap-1 ${shrink}`}
                initial={flat ? false : { opacity: 0, x: 16 }}
                animate={{ opacity: 1, x: 0 }}
                exit={flat ? undefined : { opacity: 0, x: 8 }}
                transition={crumbMotion}
              >
                {i > 0 && <ChevronRight size={16} className="shrink-0 opacity-50" aria-hidden="true" />}
                {s.kind === "hidden" ? (
                  <HiddenCrumbs
                    crumbs={s.crumbs}
                    platform={platform}
                    onSelect={pick}
                    current={s.current}
                    className={s.current ? narrowCrumb + "font-semibold" : undefined}
                  />
                ) : (
                  <button
                    type="button"
                    data-crumb-id={s.crumb.id}
                    aria-current={current ? "location" : undefined}
                    onClick={() => onSelect(s.crumb.id)}
                    className={(narrow ? narrowCrumb : crumbButton) + (current ? "font-semibold" : muted)}
                  >
                    <CutText text={stripTrailingSeparators(s.crumb.name, platform)} />
                  </button>
                )}
              </motion.li>
            );
          })}
        </Presence>
      </ol>
    </nav>
  );
}
