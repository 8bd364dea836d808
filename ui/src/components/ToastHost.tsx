import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import type { ToastState } from "../hooks/useToast";
import { focusRing } from "../utils/styles";
import { isTypingTarget } from "../utils/typing";
import { VisibleName } from "./VisibleName";

/**
 * Draws the one toast line at the bottom of the window; nothing without a toast. The toast's clock
 * stands still while it is pointed at or holds the focus, and its action's shortcut works from
 * anywhere while it shows.
 */
export function ToastHost({ toast, onDismiss }: { toast: ToastState | null; onDismiss: () => void }) {
  const [pointed, setPointed] = useState(false);
  const [focused, setFocused] = useState(false);
  const held = toast !== null && (pointed || focused);

  useEffect(() => {
    if (!toast) return;
    toast.hold(held);
  }, [toast, held]);

  // The line goes away without a leave or blur event of its own.
  useEffect(() => {
    if (toast) return;
    setPointed(false);
    setFocused(false);
  }, [toast]);

  const act = () => {
    toast?.action?.onClick();
    onDismiss();
  };

  const actExtra = () => {
    toast?.extra?.onClick();
    onDismiss();
  };

  const key = toast?.action?.key?.toLowerCase();
  useEffect(() => {
    if (!key) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== key) return;
      if (e.defaultPrevented || isTypingTarget(e.target)) return;
      e.preventDefault();
      act();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return createPortal(
    <div role="status" aria-live="polite" className="pointer-events-none fixed inset-x-0 bottom-6 z-[140] flex justify-center px-4">
      {toast && (
        <div
          className="pointer-events-auto flex max-w-[calc(100vw-32px)] flex-wrap items-center justify-end gap-2 rounded-2xl bg-[#0f172b] py-2 pr-2 pl-4 text-sm font-semibold text-[#f8fafc] shadow-[0_25px_50px_-12px_#00000040] dark:bg-[#f1f5f9] dark:text-[#0f172b]"
          onPointerEnter={() => setPointed(true)}
          onPointerLeave={() => setPointed(false)}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
        >
          {/* The line may name a file or a path: marked and isolated as every name is. */}
          {/* A narrow window puts the actions on a line of their own under the text. */}
          <span className="min-w-0 flex-[1_1_12rem]">
            <VisibleName name={toast.text} />
          </span>
          {toast.action && (
            <button
              type="button"
              aria-keyshortcuts={key ? `Control+${key.toUpperCase()}` : undefined}
              className={`min-h-11 cursor-pointer whitespace-nowrap rounded-xl bg-[#ffffff26] px-4 transition-transform duration-150 active:scale-95 dark:bg-[#0f172b1a] ${focusRing}`}
              onClick={act}
            >
              {toast.action.label}
            </button>
          )}
          {toast.extra && (
            <button
              type="button"
              className={`min-h-11 cursor-pointer whitespace-nowrap rounded-xl bg-[#ffffff26] px-4 transition-transform duration-150 active:scale-95 dark:bg-[#0f172b1a] ${focusRing}`}
              onClick={actExtra}
            >
              {toast.extra.label}
            </button>
          )}
        </div>
      )}
    </div>,
    document.body,
  );
}
