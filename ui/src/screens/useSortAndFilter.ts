// The order the results lists are shown in: the contents list's key and direction, asked of the
// backend, and the largest files by size or by date, sorted on the page. The choice is the
// program's, not the screen's: it holds for every scan until the program closes.
import { useSyncExternalStore } from "react";
import type { Item, SortKey, SortOrder } from "../backend/types";

export interface ListSort {
  key: SortKey;
  order: SortOrder;
}

/** The way each key runs when first chosen: names A to Z, the rest largest or newest first. */
export const FIRST_ORDER: Record<SortKey, SortOrder> = { size: "desc", name: "asc", files: "desc", modified: "desc" };

export const CONTENTS_KEYS: readonly SortKey[] = ["name", "modified", "files", "size"];
export const LARGEST_KEYS: readonly SortKey[] = ["modified", "size"];

export interface ListSorts {
  contents: ListSort;
  largest: ListSort;
}

const INITIAL: ListSorts = { contents: { key: "size", order: "desc" }, largest: { key: "size", order: "desc" } };
let sorts: ListSorts = INITIAL;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setListSort(list: keyof ListSorts, sort: ListSort): void {
  sorts = { ...sorts, [list]: sort };
  for (const l of listeners) l();
}

/** Back to sizes, largest first (for tests: in the program the choice lasts until it closes). */
export function resetListSorts(): void {
  sorts = INITIAL;
  for (const l of listeners) l();
}

/** The next sort when `key` is chosen: the other direction of the key in force, else the key's first. */
export function nextSort(current: ListSort, key: SortKey): ListSort {
  if (current.key === key) return { key, order: current.order === "asc" ? "desc" : "asc" };
  return { key, order: FIRST_ORDER[key] };
}

let lastSorted: { items: readonly Item[]; sort: ListSort; out: readonly Item[] } | null = null;

/** The largest files (answered largest first) in `sort`'s order; equal times keep their sizes'
 *  order. The same list and sort give the very same array, so the rows are not built anew. */
export function sortLargest(items: readonly Item[], sort: ListSort): readonly Item[] {
  if (sort.key === "size" && sort.order === "desc") return items;
  if (lastSorted && lastSorted.items === items && lastSorted.sort === sort) return lastSorted.out;
  const out = sort.key === "modified" ? [...items].sort((a, b) => b.modified - a.modified) : [...items];
  if (sort.order !== FIRST_ORDER[sort.key]) out.reverse();
  lastSorted = { items, sort, out };
  return out;
}

/** The contents list's sort as the backend's arguments: none for the default, so a backend
 *  without orders answers as it always did. */
export function sortArgs(sort: ListSort): [SortKey?, SortOrder?] {
  return sort.key === "size" && sort.order === "desc" ? [] : [sort.key, sort.order];
}

export function useListSorts(): ListSorts {
  return useSyncExternalStore(subscribe, () => sorts);
}
