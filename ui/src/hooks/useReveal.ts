import { useCallback, useEffect } from "react";
import type { Backend, NodeId } from "../backend/types";
import type { ShowToast } from "./useToast";

/** "Show in file manager": a reveal refused at once, or one that fails once the host has tried the
 *  file manager and the folder's default program, ends in the same toast. */
export function useReveal(backend: Backend, showToast: ShowToast, failedText: string): (id: NodeId) => void {
  useEffect(() => {
    if (!backend.onRevealFailed) return;
    let end: (() => void) | null = null;
    let live = true;
    backend
      .onRevealFailed(() => showToast(failedText, 5000))
      .then(
        (unlisten) => {
          if (live) end = unlisten;
          else unlisten();
        },
        () => {},
      );
    return () => {
      live = false;
      end?.();
    };
  }, [backend, showToast, failedText]);

  return useCallback(
    (id: NodeId) => void backend.reveal(id).catch(() => showToast(failedText, 5000)),
    [backend, showToast, failedText],
  );
}
