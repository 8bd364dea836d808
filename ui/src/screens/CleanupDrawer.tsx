// The cleanup drawer: the basket's entries, the total to free and the two-click confirm.
import { AnimatePresence, motion } from "motion/react";
import { File, Folder, X } from "lucide-react";
import { CutText } from "../components/CutText";
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { BasketIcon } from "../components/basketIcons";
import type { Item, NodeId } from "../backend/types";
import { useAnimatedNumber } from "../hooks/useAnimatedNumber";
import { LastMoveOffer } from "./LastMoveOffer";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { ease, gentle } from "../utils/motion";
import { focusRing, iconBtn, muted } from "../utils/styles";
import { trapTab } from "./focusTrap";

export interface CleanupEntry {
  /** The item as the list showed it when it was added. */
  item: Item;
  /** Its full path. */
  path: string;
}

export interface CleanupDrawerProps {
  open: boolean;
  entries: readonly CleanupEntry[];
  onClose: () => void;
  onRemove: (id: NodeId) => void;
  onConfirm: () => void;
  /** A move is under way: the confirm button takes no clicks until it is answered. */
  busy?: boolean;
}

/** An armed confirm button disarms itself after this long. */
export const ARM_MS = 3000;

const labelMotion = { duration: 0.15 };
const entryMotion = { duration: 0.3, ease: ease.out };

export function CleanupDrawer({ open, entries, onClose, onRemove, onConfirm, busy = false }: CleanupDrawerProps) {
  const { t, tf, tn, language, units } = useT();
  // Armed belongs to the drawer for the life of the screen; closing the drawer keeps it.
  const [armed, setArmed] = useState(false);
  const disarmTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const total = entries.reduce((sum, e) => sum + e.item.size, 0);
  const shownTotal = useAnimatedNumber(total, 420);

  const clearTimer = () => {
    if (disarmTimer.current !== undefined) clearTimeout(disarmTimer.current);
    disarmTimer.current = undefined;
  };
  useEffect(() => clearTimer, []);

  const onConfirmClick = () => {
    if (busy || entries.length === 0) return;
    clearTimer();
    if (!armed) {
      setArmed(true);
      disarmTimer.current = setTimeout(() => {
        disarmTimer.current = undefined;
        setArmed(false);
      }, ARM_MS);
      return;
    }
    setArmed(false);
    onConfirm();
  };

  // The drawer keeps the keyboard while it is open: Tab and Shift+Tab go round its own controls,
  // also when the focus had been left outside it; on closing, the focus goes back to what
  // opened it when it was in the drawer (or went with it).
  const drawer = useRef<HTMLElement>(null);
  const opener = useRef<Element | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current && typeof document !== "undefined") opener.current = document.activeElement;
  useEffect(() => {
    if (!open) {
      if (wasOpen.current) {
        wasOpen.current = false;
        const active = document.activeElement;
        const lost = !active || active === document.body || !active.isConnected;
        const back = opener.current;
        opener.current = null;
        if ((lost || (drawer.current?.contains(active) ?? false)) && back instanceof HTMLElement && back.isConnected) back.focus();
      }
      return;
    }
    wasOpen.current = true;
    const onKey = (e: KeyboardEvent) => {
      const el = drawer.current;
      if (e.key === "Tab" && el && trapTab(el, e.shiftKey)) e.preventDefault();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [open]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key !== "Escape" || e.defaultPrevented) return;
    // Closing the drawer is all this Escape does: the screen must not also go up a level.
    e.preventDefault();
    onClose();
  };

  const label = armed ? tn("confirm", entries.length, { n: entries.length }) : t("toBin");

  return (
    <AnimatePresence>
      {open && (
        <motion.aside
          key="drawer"
          role="complementary"
          aria-label={t("cleanupTitle")}
          ref={drawer}
          data-testid="cleanup-drawer"
          onKeyDown={onKeyDown}
          className="absolute inset-0 z-10 flex flex-col bg-[#f8fafc] shadow-[-8px_0_24px_-12px_#0f172b40] dark:bg-[#0f172b]"
          initial={{ x: "100%" }}
          animate={{ x: 0 }}
          exit={{ x: "100%" }}
          transition={gentle}
        >
          <div className="flex items-center justify-between gap-3 p-4">
            <h2 className="flex items-center gap-2 text-lg font-bold">
              <BasketIcon size={20} className="shrink-0 text-[#432dd7] dark:text-[#a3b3ff]" />
              {t("cleanupTitle")}
            </h2>
            <button
              type="button"
              className={iconBtn}
              aria-label={t("closeBtn")}
              title={t("closeBtn")}
              onClick={onClose}
              autoFocus
            >
              <X size={20} aria-hidden="true" />
            </button>
          </div>

          <div className="min-h-0 flex-1 overflow-y-auto px-2">
            {entries.length === 0 ? (
              <p className={`p-4 text-sm ${muted}`}>{t("cleanupEmpty")}</p>
            ) : (
              <ul className="relative flex flex-col gap-1">
                <AnimatePresence initial={false} mode="popLayout">
                  {entries.map(({ item, path }) => (
                    <motion.li
                      key={item.id}
                      layout
                      initial={{ opacity: 0, x: 24 }}
                      animate={{ opacity: 1, x: 0 }}
                      exit={{ opacity: 0, x: 24 }}
                      transition={entryMotion}
                      className="flex items-center gap-3 rounded-2xl px-3 py-2 transition-colors duration-150 hover:bg-black/5 dark:hover:bg-white/10"
                    >
                      {item.isDir ? (
                        <Folder size={18} className="shrink-0 opacity-70" aria-hidden="true" />
                      ) : (
                        <File size={18} className="shrink-0 opacity-70" aria-hidden="true" />
                      )}
                      <div className="flex min-w-0 flex-1 flex-col">
                        <CutText text={item.name} className="text-sm font-medium" />
                        <CutText text={path} className={`text-xs ${muted}`} />
                      </div>
                      <span className="shrink-0 text-sm font-semibold tabular-nums">{formatBytes(item.size, language, units)}</span>
                      <button
                        type="button"
                        className={iconBtn}
                        aria-label={`${t("removeCleanup")}: ${visibleName(item.name)}`}
                        title={t("removeCleanup")}
                        onClick={() => onRemove(item.id)}
                      >
                        <X size={16} aria-hidden="true" />
                      </button>
                    </motion.li>
                  ))}
                </AnimatePresence>
              </ul>
            )}
          </div>

          <div className="flex flex-col gap-3 border-t border-black/5 p-4 dark:border-white/10">
            <LastMoveOffer />
            <p className="text-center text-[28px] leading-tight font-bold tabular-nums">
              {tf("freeUp", { n: formatBytes(shownTotal, language, units) })}
            </p>
            {/* Every trash lies on its items' own disk: the space comes back when it is emptied. */}
            {entries.length > 0 && (
              <p data-testid="trash-stays-note" className={`text-center text-xs ${muted}`}>
                {t("trashStaysNote")}
              </p>
            )}
            <button
              type="button"
              disabled={entries.length === 0}
              aria-disabled={busy || undefined}
              aria-busy={busy || undefined}
              onClick={onConfirmClick}
              className={
                "relative min-h-12 w-full overflow-hidden whitespace-nowrap rounded-2xl bg-[#c70036] px-6 text-base font-semibold text-white " +
                "cursor-pointer transition-all duration-150 hover:bg-[#ec003f] active:scale-95 disabled:cursor-default disabled:opacity-40 disabled:hover:bg-[#c70036] " +
                `${focusRing} ` +
                (busy ? "cursor-wait opacity-70" : "")
              }
            >
              <AnimatePresence mode="wait" initial={false}>
                <motion.span
                  key={armed ? "armed" : "idle"}
                  className="block"
                  initial={{ opacity: 0, y: 6 }}
                  animate={{ opacity: 1, y: 0 }}
                  exit={{ opacity: 0, y: -6 }}
                  transition={labelMotion}
                >
                  {label}
                </motion.span>
              </AnimatePresence>
            </button>
          </div>
        </motion.aside>
      )}
    </AnimatePresence>
  );
}
