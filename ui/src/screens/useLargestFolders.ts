// Where each of the largest files lies: its crumbs from the scan root, asked for once per list.
import { useEffect, useState, type RefObject } from "react";
import type { Backend, Item, NodeId } from "../backend/types";

/** The names from the scan root down to each file of `largest` whose crumbs have arrived. */
export function useLargestFolders(backend: Backend, largest: readonly Item[], alive: RefObject<boolean>) {
  const [names, setNames] = useState<ReadonlyMap<NodeId, readonly string[]>>(() => new Map());

  useEffect(() => {
    let current = true;
    void Promise.all(
      largest.map((item) =>
        backend.crumbs(item.id).then(
          (cs) => [item.id, cs.map((c) => c.name)] as const,
          () => null,
        ),
      ),
    ).then((found) => {
      if (!current || !alive.current) return;
      const next = new Map<NodeId, readonly string[]>();
      for (const entry of found) if (entry && entry[1].length > 0) next.set(entry[0], entry[1]);
      setNames(next);
    });
    return () => {
      current = false;
    };
  }, [backend, largest, alive]);

  return names;
}
