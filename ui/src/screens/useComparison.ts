// The results screen's comparison with an earlier scan: the kept snapshots, the chosen one, and
// what grew and shrank since then; reloaded when the tree or the history changes.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Backend, Comparison, Growth, NodeId, Snapshot } from "../backend/types";

/** Folders listed per direction in the growth tab. */
export const GROWTH_LIMIT = 25;

export interface ComparisonOptions {
  backend: Backend;
  scanId: number;
  /** A tree opened from a file has no history. */
  readOnly: boolean;
  alive: RefObject<boolean>;
  /** Counts the changes of the tree made from the screen. */
  version: number;
  /** Counts the times the history was cleared. */
  historyEpoch: number;
  onError: (error: string) => void;
  /** Whether a filter counts the matching files only: no growth is asked for then, as none is
   *  shown against them (the tree's version changes when the filter does). */
  filtered?: RefObject<boolean>;
}

export function useComparison({ backend, scanId, readOnly, alive, version, historyEpoch, onError, filtered }: ComparisonOptions) {
  const [snapshots, setSnapshots] = useState<Snapshot[]>([]);
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [growth, setGrowth] = useState<Growth | null>(null);
  // Only the newest choice may store its answer.
  const seq = useRef(0);
  const errorRef = useRef(onError);
  errorRef.current = onError;

  const choose = useCallback(
    async (key: string | null) => {
      const n = ++seq.current;
      const current = () => alive.current && seq.current === n;
      if (key === null) setComparison(null);
      try {
        const answer = await backend.compareSnapshot(scanId, key);
        if (current()) setComparison(answer);
      } catch (e) {
        if (!current()) return;
        setComparison(null);
        errorRef.current(e instanceof Error ? e.message : String(e));
      }
    },
    [backend, scanId, alive],
  );

  useEffect(() => {
    if (readOnly) return;
    let current = true;
    backend.listSnapshots().then(
      (list) => {
        if (!current || !alive.current) return;
        setSnapshots(list);
        // The newest earlier scan is the one compared with until the user picks another.
        if (list.length > 0) void choose(list[0].key);
        else {
          seq.current++;
          setComparison(null);
        }
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [backend, readOnly, historyEpoch, choose, alive]);

  useEffect(() => {
    setGrowth(null);
    if (!comparison || filtered?.current) return;
    let current = true;
    backend.growth(GROWTH_LIMIT).then(
      (answer) => current && alive.current && setGrowth(answer),
      () => current && alive.current && setGrowth({ grew: [], shrank: [], threshold: comparison.threshold }),
    );
    return () => {
      current = false;
    };
  }, [backend, comparison, version, alive]);

  return { snapshots, comparison, growth, choose };
}

/** What the page shows of a folder's size then: the size; `past`, the compared scan's threshold,
 *  for a folder that grew past it; null when the compared scan says nothing of it. */
export type ShownThen = number | { past: number } | null;

/** Each of `ids`' size in the compared scan, once the answer has arrived. */
export function useSizesThen(
  backend: Backend,
  comparison: Comparison | null,
  ids: readonly NodeId[],
  version: number,
  alive: RefObject<boolean>,
): ReadonlyMap<NodeId, ShownThen> {
  const key = comparison ? `${comparison.key}|${version}|${ids.join(",")}` : "";
  const [answer, setAnswer] = useState<{ key: string; sizes: ReadonlyMap<NodeId, ShownThen> }>({ key: "", sizes: new Map() });
  const threshold = comparison?.threshold ?? 0;

  useEffect(() => {
    if (key === "" || ids.length === 0) return;
    let current = true;
    const asked = [...ids];
    backend.changes(asked).then(
      (list) => {
        if (!current || !alive.current) return;
        const sizes = new Map<NodeId, ShownThen>();
        asked.forEach((id, i) => {
          const then = list[i];
          sizes.set(id, typeof then === "number" ? then : then === "past" ? { past: threshold } : null);
        });
        setAnswer({ key, sizes });
      },
      () => {},
    );
    return () => {
      current = false;
    };
    // The key names the comparison, the tree's version and the ids.
  }, [key]);

  // An answer for other ids or another comparison is not shown.
  return answer.key === key ? answer.sizes : EMPTY;
}

const EMPTY: ReadonlyMap<NodeId, ShownThen> = new Map();
