// The last move to the trash that can still be put back, for as long as the native side keeps its
// record: asked again after every move, undo, finished scan and opened scan, which are what end
// or replace it. Shared through a context, so the drawer and the settings menu offer the same move.
import { createContext, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { Backend, LastMove } from "../backend/types";

export interface LastMoveState {
  move: LastMove | null;
  /** Puts the move back; the screen says how it went. */
  putBack: () => void;
  /** A put-back is under way. */
  busy: boolean;
}

export const LastMoveContext = createContext<LastMoveState | null>(null);

/** The shared offer, or null outside a screen that tracks it. */
export const useLastMove = (): LastMoveState | null => useContext(LastMoveContext);

/** `backend` with every call that can end or replace the last move followed by a fresh question for it,
 *  and the answer. */
export function useLastMoveTracking(backend: Backend | null) {
  const [move, setMove] = useState<LastMove | null>(null);
  const seq = useRef(0);

  const tracked = useMemo(() => {
    if (!backend) return null;
    const ask = () => {
      const n = ++seq.current;
      if (!backend.lastMove) return;
      backend.lastMove().then(
        (answer) => n === seq.current && setMove(answer),
        () => n === seq.current && setMove(null),
      );
    };
    // Whatever the call answered, the record may have changed.
    const after = <T>(promise: Promise<T>): Promise<T> => promise.finally(ask);
    const wrapped: Backend = {
      ...backend,
      trash: (ids, scanId) => after(backend.trash(ids, scanId)),
      undoTrash: () => after(backend.undoTrash()),
      openScan: (...args) => after(backend.openScan(...args)),
      // Whatever else a scan is started with passes through as given.
      startScan: (path, handlers, ...rest) =>
        after(
          backend.startScan(
            path,
            {
              ...handlers,
              onDone: (done) => {
                handlers.onDone(done);
                ask();
              },
            },
            ...rest,
          ),
        ),
    };
    return { backend: wrapped, ask };
  }, [backend]);

  useEffect(() => {
    setMove(null);
    tracked?.ask();
  }, [tracked]);

  return { backend: tracked?.backend ?? null, move, refresh: tracked?.ask };
}
