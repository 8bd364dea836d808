import { createPortal } from "react-dom";
import type { ToastState } from "../hooks/useToast";
import { focusRing } from "../utils/styles";

/** Draws the one toast line at the bottom of the window; nothing without a toast. */
export function ToastHost({ toast, onDismiss }: { toast: ToastState | null; onDismiss: () => void }) {
  return createPortal(
    <div role="status" aria-live="polite" className="pointer-events-none fixed inset-x-0 bottom-6 z-[140] flex justify-center px-4">
      {toast && (
        <div className="pointer-events-auto flex max-w-[calc(100vw-32px)] items-center gap-2 rounded-2xl bg-[#0f172b] py-2 pr-2 pl-4 text-sm font-semibold text-[#f8fafc] shadow-[0_25px_50px_-12px_#00000040] dark:bg-[#f1f5f9] dark:text-[#0f172b]">
          <span>{toast.text}</span>
          {toast.action && (
            <button
              type="button"
              className={`min-h-11 cursor-pointer whitespace-nowrap rounded-xl bg-[#ffffff26] px-4 transition-transform duration-150 active:scale-95 dark:bg-[#0f172b1a] ${focusRing}`}
              onClick={() => {
                toast.action?.onClick();
                onDismiss();
              }}
            >
              {toast.action.label}
            </button>
          )}
        </div>
      )}
    </div>,
    document.body,
  );
}
