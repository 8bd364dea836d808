import { useCallback, useEffect, useRef, useState } from "react";

export interface ToastAction {
  label: string;
  onClick: () => void;
  /** A letter that, with Ctrl (or Cmd), runs the action from anywhere while the toast shows. */
  key?: string;
}

export interface ToastState {
  text: string;
  action?: ToastAction;
  /** A second action beside the first, without a shortcut of its own. */
  extra?: ToastAction;
  /** Stops the toast's clock while `on` (the toast is pointed at or holds the focus); restarts it with the time left. */
  hold: (on: boolean) => void;
}

export type ShowToast = (text: string, durationMs?: number, action?: ToastAction, extra?: ToastAction) => void;

/** The application's one toast line: a new toast replaces the old one and its timer. */
export function useToast(): { toast: ToastState | null; showToast: ShowToast; dismissToast: () => void } {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const clear = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };

  const showToast = useCallback<ShowToast>((text, durationMs = 3000, action, extra) => {
    clear();
    // The clock of this toast: time left, and when it last started running (null while held).
    let left = durationMs;
    let since: number | null = Date.now();
    const run = () => {
      since = Date.now();
      timer.current = setTimeout(() => {
        timer.current = undefined;
        setToast((current) => (current === state ? null : current));
      }, left);
    };
    const hold = (on: boolean) => {
      if (on && since !== null) {
        clear();
        left = Math.max(0, left - (Date.now() - since));
        since = null;
      } else if (!on && since === null) {
        run();
      }
    };
    const state: ToastState = { text, hold, ...(action ? { action } : {}), ...(extra ? { extra } : {}) };
    setToast(state);
    run();
  }, []);

  const dismissToast = useCallback(() => {
    clear();
    setToast(null);
  }, []);

  useEffect(() => clear, []);

  return { toast, showToast, dismissToast };
}
