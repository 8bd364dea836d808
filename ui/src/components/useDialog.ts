import { useEffect, useRef } from "react";

/** Elements of a dialog that can take the keyboard focus. */
export const FOCUSABLE =
  'a[href], button:not([disabled]), textarea, input:not([disabled]), select, [tabindex]:not([tabindex="-1"])';

/** Whether `element` is the last (most recently opened) dialog in the document. */
export function isTopDialog(element: Element | null): boolean {
  if (!element) return false;
  const dialogs = document.querySelectorAll('[role="dialog"]');
  return dialogs.length > 0 && dialogs[dialogs.length - 1] === element;
}

function displayed(el: HTMLElement): boolean {
  return el.getClientRects().length > 0;
}

/** Focus handling of a modal dialog: focus moves in, Tab stays inside, focus returns on close. */
export function useDialog<T extends HTMLElement = HTMLDivElement>(open: boolean) {
  const ref = useRef<T>(null);

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;

    const initial = setTimeout(() => {
      const dialog = ref.current;
      if (!dialog || dialog.contains(document.activeElement)) return;
      const target =
        dialog.querySelector<HTMLElement>("[autofocus], [data-autofocus]") ??
        dialog.querySelector<HTMLElement>("input, textarea") ??
        dialog.querySelector<HTMLElement>(FOCUSABLE) ??
        dialog;
      target.focus();
    }, 50);

    const onKey = (event: KeyboardEvent) => {
      const dialog = ref.current;
      if (event.key !== "Tab" || !dialog || !isTopDialog(dialog)) return;
      const items = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(displayed);
      if (items.length === 0) {
        event.preventDefault();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const outside = !dialog.contains(active);
      if (event.shiftKey && (active === first || outside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || outside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey);

    return () => {
      clearTimeout(initial);
      document.removeEventListener("keydown", onKey);
      if (previous && typeof previous.focus === "function" && previous.isConnected) previous.focus();
    };
  }, [open]);

  return ref;
}
