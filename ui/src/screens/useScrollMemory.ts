// Each list of the results panel keeps its own scroll position: a tab (or a folder's contents)
// shown again opens where it was left, and one never shown opens at its top.
import { useLayoutEffect, useRef } from "react";

/** Frames a restore may wait for its rows to mount (a new list mounts them a few per frame). */
const RESTORE_FRAMES = 120;

/**
 * Remembers the scroll position of the element `element()` returns under `key`, and on a new
 * key puts the element back where that key's list was left (at the top for a new one).
 */
export function useScrollMemory(key: string, element: () => HTMLElement | null) {
  const saved = useRef(new Map<string, number>());
  const get = useRef(element);
  get.current = element;

  useLayoutEffect(() => {
    const el = get.current();
    if (!el) return;
    const target = saved.current.get(key) ?? 0;
    let restoring = true;
    let frames = 0;
    let frame = 0;
    // Until the list is tall enough to reach its place, the browser holds it short of it.
    const apply = () => {
      el.scrollTop = target;
      if (Math.abs(el.scrollTop - target) < 1 || frames++ >= RESTORE_FRAMES) {
        restoring = false;
        return;
      }
      frame = requestAnimationFrame(apply);
    };
    apply();
    // A person scrolling takes over from a restore still under way.
    const takeOver = () => {
      restoring = false;
      cancelAnimationFrame(frame);
    };
    const onScroll = () => {
      if (!restoring) saved.current.set(key, el.scrollTop);
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    for (const type of ["wheel", "touchstart", "keydown", "pointerdown"]) el.addEventListener(type, takeOver, { passive: true });
    return () => {
      cancelAnimationFrame(frame);
      el.removeEventListener("scroll", onScroll);
      for (const type of ["wheel", "touchstart", "keydown", "pointerdown"]) el.removeEventListener(type, takeOver);
    };
  }, [key]);
}
