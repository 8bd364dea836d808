// The folded middle of a deep path: one "…" crumb that opens a small menu of the levels it hides.
// In a narrow window the current folder's crumb itself opens the menu of all the levels above it.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { CutText } from "../components/CutText";
import type { Crumb, NodeId } from "../backend/types";
import { useT } from "../utils/i18n";
import { stripTrailingSeparators } from "../utils/paths";
import { focusRingInset, muted } from "../utils/styles";
import type { Platform } from "../utils/texts";

/** The look of one crumb of the path. */
export const crumbButton =
  "flex min-h-11 min-w-11 max-w-[16rem] items-center justify-center whitespace-nowrap rounded-xl px-2 text-sm cursor-pointer " +
  `transition-colors duration-150 hover:bg-black/5 dark:hover:bg-white/10 ${focusRingInset} `;

export interface HiddenCrumbsProps {
  crumbs: readonly Crumb[];
  platform: Platform;
  onSelect: (id: NodeId) => void;
  /** The current folder, shown on the button instead of "…": the menu lists the levels above it. */
  current?: Crumb;
  /** The button's look, for a crumb that takes the room there is. */
  className?: string;
}

export function HiddenCrumbs({ crumbs, platform, onSelect, current, className }: HiddenCrumbsProps) {
  const { t } = useT();
  const [at, setAt] = useState<DOMRect | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const open = at !== null;

  const close = (refocus: boolean) => {
    setAt(null);
    if (refocus) button.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!menu.current?.contains(target) && !button.current?.contains(target)) setAt(null);
    };
    const onAway = () => setAt(null);
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("resize", onAway);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("resize", onAway);
    };
  }, [open]);

  const onMenuKey = (e: ReactKeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const i = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === "Escape" || e.key === "Backspace") {
      // Handled here: the screen's own Escape and Backspace stand back.
      e.preventDefault();
      close(true);
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : items.length - 1;
      items[(i + step) % items.length]?.focus();
    } else if (e.key === "Home" || e.key === "End") {
      e.preventDefault();
      items[e.key === "Home" ? 0 : items.length - 1]?.focus();
    } else if (e.key === "Tab") {
      close(false);
    }
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={current ? undefined : t("hiddenLevels")}
        aria-description={current ? t("hiddenLevels") : undefined}
        aria-current={current ? "location" : undefined}
        data-crumb-id={current?.id}
        title={current ? undefined : t("hiddenLevels")}
        className={className ?? crumbButton + muted}
        onClick={() => (open ? close(false) : setAt(button.current?.getBoundingClientRect() ?? null))}
      >
        {current ? <CutText text={stripTrailingSeparators(current.name, platform)} /> : "…"}
      </button>
      {at &&
        createPortal(
          <div
            ref={menu}
            role="menu"
            aria-label={t("hiddenLevels")}
            onKeyDown={onMenuKey}
            className="fixed z-[130] flex max-w-[min(24rem,90vw)] flex-col rounded-2xl bg-[#f8fafc] p-1 text-[#0f172b] shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a] dark:bg-[#1d293d] dark:text-[#f1f5f9]"
            style={{ left: at.left, top: at.bottom + 4 }}
          >
            {crumbs.map((c) => (
              <button
                key={c.id}
                type="button"
                role="menuitem"
                tabIndex={-1}
                className={`flex min-h-11 cursor-pointer items-center rounded-xl px-3 text-left text-sm hover:bg-black/5 dark:hover:bg-white/10 ${focusRingInset}`}
                onClick={() => {
                  close(false);
                  onSelect(c.id);
                }}
              >
                <CutText text={stripTrailingSeparators(c.name, platform)} />
              </button>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
