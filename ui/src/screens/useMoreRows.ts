// Further pages of the contents list, asked for on request after the first page of the load.
import { useEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from "react";
import type { Backend, Item, NodeId } from "../backend/types";
import { sortArgs, type ListSort } from "./useSortAndFilter";

/** The most children the native side answers in one page. */
export const CHILDREN_PAGE_MAX = 2000;
/** Rows each request for more adds. */
export const MORE_LIMIT = 200;

export interface MoreRowsOptions {
  backend: Backend;
  focusId: NodeId;
  contents: readonly Item[];
  setContents: Dispatch<SetStateAction<Item[]>>;
  /** Counts the screen's loads: an answer that arrives after a newer load is dropped. */
  loadSeq: RefObject<number>;
  alive: RefObject<boolean>;
  list: RefObject<HTMLUListElement | null>;
  /** The order the first page came in, which the further pages follow. */
  sort?: ListSort;
}

export function useMoreRows({ backend, focusId, contents, setContents, loadSeq, alive, list, sort }: MoreRowsOptions) {
  const [busy, setBusy] = useState(false);
  /** Index of the first row of the latest page, where the rows' entrance starts again. */
  const [staggerFrom, setStaggerFrom] = useState(0);
  const busyRef = useRef(false);
  const focusRow = useRef<NodeId | null>(null);

  const more = async (byKey: boolean) => {
    if (busyRef.current) return;
    const seq = loadSeq.current;
    const offset = contents.length;
    busyRef.current = true;
    setBusy(true);
    let page: Item[];
    try {
      page = await backend.children(focusId, offset, Math.min(MORE_LIMIT, CHILDREN_PAGE_MAX), ...sortArgs(sort ?? { key: "size", order: "desc" }));
    } catch {
      return;
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
    if (!alive.current || loadSeq.current !== seq) return;
    setContents((prev) => {
      if (prev.length !== offset) return prev;
      const have = new Set(prev.map((i) => i.id));
      return [...prev, ...page.filter((i) => !have.has(i.id))];
    });
    setStaggerFrom(offset);
    // From the keyboard, the focus goes on to the first new row.
    focusRow.current = byKey && page.length > 0 ? page[0].id : null;
  };

  useEffect(() => {
    const id = focusRow.current;
    if (id === null) return;
    focusRow.current = null;
    list.current?.querySelector<HTMLElement>(`li[data-row-key="folders:${id}"] button`)?.focus();
  }, [contents, list]);

  return { more, busy, staggerFrom };
}
