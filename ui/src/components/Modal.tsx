import { useEffect, useId, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { motion } from "motion/react";
import { X } from "lucide-react";
import { isTopDialog, useDialog } from "./useDialog";
import { useT } from "../utils/i18n";
import { focusRing } from "../utils/styles";

/** The close button shared by the dialogs and the settings menu. */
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

export interface ModalProps {
  title: string;
  onClose: () => void;
  onConfirm?: () => void;
  children: ReactNode;
}

/** A modal dialog at the end of the body, above the screens. */
export function Modal({ title, onClose, onConfirm, children }: ModalProps) {
  const ref = useDialog<HTMLDivElement>(true);
  const headingId = useId();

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
      className="fixed inset-0 z-[120] flex items-center justify-center bg-[#02061880] p-4 backdrop-blur-sm"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.15 }}
      onClick={onClose}
    >
      <motion.div
        ref={ref}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        className="w-full max-w-md rounded-3xl bg-[#f8fafc] p-6 text-[#0f172b] shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a] outline-none dark:border dark:border-[#ffffff1a] dark:bg-[#0f172b] dark:text-[#f1f5f9]"
        initial={{ opacity: 0, y: 16 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.2 }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="mb-4 flex items-center justify-between gap-3">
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
