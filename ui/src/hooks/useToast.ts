import { useCallback, useEffect, useRef, useState } from "react";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastState {
  text: string;
  action?: ToastAction;
}

export type ShowToast = (text: string, durationMs?: number, action?: ToastAction) => void;

/** The application's one toast line: a new toast replaces the old one and its timer. */
export function useToast(): { toast: ToastState | null; showToast: ShowToast; dismissToast: () => void } {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const clear = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };

  const showToast = useCallback<ShowToast>((text, durationMs = 3000, action) => {
    clear();
    setToast(action ? { text, action } : { text });
    timer.current = setTimeout(() => {
      timer.current = undefined;
      setToast(null);
    }, durationMs);
  }, []);

  const dismissToast = useCallback(() => {
    clear();
    setToast(null);
  }, []);

  useEffect(() => clear, []);

  return { toast, showToast, dismissToast };
}
