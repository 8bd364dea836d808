import type { ReactNode } from "react";
import { DialogShell } from "./DialogShell";

export interface ModalProps {
  title: string;
  onClose: () => void;
  onConfirm?: () => void;
  children: ReactNode;
}

/** A modal dialog in the middle of the window, above the screens. */
export function Modal(props: ModalProps) {
  return <DialogShell {...props} placement="center" />;
}
