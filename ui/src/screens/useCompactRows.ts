// Whether the rows put their actions into one menu button: in a narrow window, where the name
// needs the width, and where nothing can hover, so that actions shown on hover would always show.
import { useSyncExternalStore } from "react";

export const COMPACT_ROWS = "(max-width: 699.98px), (hover: none)";

// One query for all rows, asked again only when the window's matchMedia itself is replaced.
let cached: { from: typeof window.matchMedia; list: MediaQueryList | null } | null = null;

function query(): MediaQueryList | null {
  if (typeof window.matchMedia !== "function") return null;
  if (cached?.from !== window.matchMedia) {
    let list: MediaQueryList | null = null;
    try {
      list = window.matchMedia(COMPACT_ROWS);
    } catch {
      // An old engine without the query: rows as on a wide window.
    }
    cached = { from: window.matchMedia, list };
  }
  return cached.list;
}

function subscribe(changed: () => void): () => void {
  const q = query();
  q?.addEventListener?.("change", changed);
  return () => q?.removeEventListener?.("change", changed);
}

const snapshot = () => query()?.matches === true;

export function useCompactRows(): boolean {
  return useSyncExternalStore(subscribe, snapshot, () => false);
}
