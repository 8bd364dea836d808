// Keeps the keyboard focus in the results list while its rows are replaced by a zoom: the list's
// rows unmount with the old folder, which would otherwise drop the focus to the document.
import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { Item, NodeId } from "../backend/types";

interface Pending {
  /** The focus whose rows must have arrived. */
  at: NodeId;
  /** The row to focus once they have; null for the first row. */
  row: NodeId | null;
}

/** The main button of a shown Contents row (leaving rows carry other keys). */
function rowButton(list: HTMLElement, id: NodeId): HTMLElement | null {
  return list.querySelector<HTMLElement>(`li[data-row-key="folders:${id}"] button`);
}

/**
 * `keep`(at, row) remembers, when the focus is in the list, to focus row `row` (or the first row)
 * once the contents of folder `at` are shown; with no rows there, the list itself takes the focus.
 */
export function useListFocus(list: RefObject<HTMLUListElement | null>, contents: readonly Item[], shownFocus: NodeId | null) {
  const pending = useRef<Pending | null>(null);

  const keep = useCallback(
    (at: NodeId, row: NodeId | null) => {
      const el = list.current;
      const active = document.activeElement;
      pending.current = el !== null && active !== null && el.contains(active) ? { at, row } : null;
    },
    [list],
  );

  useEffect(() => {
    const p = pending.current;
    const el = list.current;
    if (!p || !el || shownFocus !== p.at) return;
    // A new list mounts its rows over a few frames: a row further down may come a little later.
    const coming = p.row !== null && contents.some((i) => i.id === p.row);
    let frame = 0;
    let frames = 0;
    const settle = () => {
      if (pending.current !== p) return;
      const wanted = p.row === null ? null : rowButton(el, p.row);
      if (!wanted && coming && frames++ < 60) {
        frame = requestAnimationFrame(settle);
        return;
      }
      pending.current = null;
      const first = contents.length > 0 ? rowButton(el, contents[0].id) : null;
      (wanted ?? first ?? el).focus();
    };
    settle();
    return () => cancelAnimationFrame(frame);
  }, [contents, shownFocus, list]);

  return keep;
}
