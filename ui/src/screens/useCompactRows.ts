// Whether the window is narrow (below 700 px), and whether the rows put their actions into one
// menu button: in a narrow window, where the name needs the width, and where nothing can hover,
// so that actions shown on hover would always show.
import { useSyncExternalStore } from "react";

export const NARROW = "(max-width: 699.98px)";
export const COMPACT_ROWS = `${NARROW}, (hover: none)`;

// One query list per query for all rows, asked again only when matchMedia itself is replaced.
const cached = new Map<string, { from: typeof window.matchMedia; list: MediaQueryList | null }>();

function query(q: string): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  let hit = cached.get(q);
  if (hit?.from !== window.matchMedia) {
    let list: MediaQueryList | null = null;
    try {
      list = window.matchMedia(q);
    } catch {
      // An engine without the query: laid out as a wide window.
    }
    hit = { from: window.matchMedia, list };
    cached.set(q, hit);
  }
  return hit.list;
}

/** Whether the media query `q` holds now; follows its changes. */
export function useMedia(q: string): boolean {
  return useSyncExternalStore(
    (changed) => {
      const list = query(q);
      list?.addEventListener?.("change", changed);
      return () => list?.removeEventListener?.("change", changed);
    },
    () => query(q)?.matches === true,
    () => false,
  );
}

export const useCompactRows = () => useMedia(COMPACT_ROWS);
