// The one shell of the page's dialogs: at the end of the body above the screens, on a dimmed
// backdrop, labelled by its heading, with the focus kept inside while it is the topmost dialog;
// Escape, the close button and a click on the backdrop close it.
import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { motion } from "motion/react";
import { X } from "lucide-react";
import { isTopDialog, useDialog } from "./useDialog";
import { useT } from "../utils/i18n";
import { focusRing } from "../utils/styles";

/** The close button of the dialogs' heading row. */
export function CloseButton({ onClick }: { onClick: () => void }) {
  const { t } = useT();
  return (
    <button
      type="button"
      onClick={onClick}
      aria-label={t("closeBtn")}
      className={`inline-flex size-11 shrink-0 cursor-pointer items-center justify-center rounded-2xl bg-[#0000000d] transition-all duration-150 ${focusRing} active:scale-95 dark:bg-[#1d293dcc]`}
    >
      <X size={20} aria-hidden="true" />
    </button>
  );
}

const PLACEMENT = {
  /** A card in the middle of the window. */
  center: {
    backdrop: "flex items-center justify-center p-4",
    panel: "w-full max-w-md rounded-3xl p-6 dark:border",
    heading: "mb-4",
    from: { opacity: 0, y: 16 },
    to: { opacity: 1, y: 0 },
  },
  /** A panel along the window's right edge. */
  side: {
    backdrop: "",
    panel: "absolute inset-y-0 right-0 w-full max-w-sm overflow-y-auto p-6 dark:border-l",
    heading: "mb-6",
    from: { opacity: 0, x: 40 },
    to: { opacity: 1, x: 0 },
  },
} as const;

export interface DialogShellProps {
  title: string;
  onClose: () => void;
  /** Enter outside a button confirms. */
  onConfirm?: () => void;
  placement?: keyof typeof PLACEMENT;
  /** Classes that widen or reshape the panel. */
  panelClassName?: string;
  children: ReactNode;
}

export function DialogShell({ title, onClose, onConfirm, placement = "center", panelClassName = "", children }: DialogShellProps) {
  const ref = useDialog<HTMLDivElement>(true);
  const headingId = useId();
  const look = PLACEMENT[placement];
  // A press that began inside the panel (selecting text in a field, say) and ended on the
  // backdrop closes nothing.
  const pressedInside = useRef(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isTopDialog(ref.current)) return;
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      } else if (event.key === "Enter" && onConfirm) {
        const from = event.target as Element | null;
        if (from?.closest("button")) return;
        event.preventDefault();
        onConfirm();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose, onConfirm, ref]);

  return createPortal(
    <motion.div
      className={`fixed inset-0 z-[120] bg-[#02061880] backdrop-blur-sm ${look.backdrop}`}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.15 }}
      onPointerDown={(event) => {
        pressedInside.current = event.target !== event.currentTarget;
      }}
      onClick={(event) => {
        const inside = pressedInside.current;
        pressedInside.current = false;
        if (event.target === event.currentTarget && !inside) onClose();
      }}
    >
      <motion.div
        ref={ref}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        className={
          `${look.panel} bg-[#f8fafc] text-[#0f172b] shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a] ` +
          `outline-none dark:border-[#ffffff1a] dark:bg-[#0f172b] dark:text-[#f1f5f9] ${panelClassName}`
        }
        initial={look.from}
        animate={look.to}
        transition={{ duration: 0.2 }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={`${look.heading} flex items-center justify-between gap-3`}>
          <h2 id={headingId} className="text-lg font-bold">
            {title}
          </h2>
          <CloseButton onClick={onClose} />
        </div>
        {children}
      </motion.div>
    </motion.div>,
    document.body,
  );
}
