// Where each of the largest files lies: its crumbs from the scan root, asked for once per list.
import { useEffect, useState, type RefObject } from "react";
import type { Backend, Crumb, Item, NodeId } from "../backend/types";

/** At most this many ids go in one question. */
const BATCH = 1000;

/** The crumbs of every item, in one question per thousand where the backend can answer many at
 *  once, so a list never stands a queue of small questions before the next focus's own. */
async function crumbsOf(backend: Backend, items: readonly Item[]): Promise<(Crumb[] | null)[]> {
  if (!backend.crumbLists) {
    return Promise.all(items.map((item) => backend.crumbs(item.id).catch(() => null)));
  }
  const out: (Crumb[] | null)[] = [];
  for (let from = 0; from < items.length; from += BATCH) {
    const ids = items.slice(from, from + BATCH).map((item) => item.id);
    const lists = await backend.crumbLists(ids).catch(() => null);
    for (let i = 0; i < ids.length; i++) out.push(Array.isArray(lists?.[i]) ? lists![i] : null);
  }
  return out;
}

/** The names from the scan root down to each file of `largest` whose crumbs have arrived. */
export function useLargestFolders(backend: Backend, largest: readonly Item[], alive: RefObject<boolean>) {
  const [names, setNames] = useState<ReadonlyMap<NodeId, readonly string[]>>(() => new Map());

  useEffect(() => {
    let current = true;
    void crumbsOf(backend, largest).then((found) => {
      if (!current || !alive.current) return;
      const next = new Map<NodeId, readonly string[]>();
      found.forEach((crumbs, i) => {
        if (crumbs && crumbs.length > 0) next.set(largest[i].id, crumbs.map((c) => c.name));
      });
      setNames(next);
    });
    return () => {
      current = false;
    };
  }, [backend, largest, alive]);

  return names;
}
