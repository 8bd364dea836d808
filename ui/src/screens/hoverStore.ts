// What the pointer or the keyboard rests on, in the chart or the list. It lives outside React
// state so that a hover re-renders only what shows it (the chart's centre and the two rows whose
// highlight changes), never the whole results screen with its animated rows.
import { useSyncExternalStore } from "react";
import type { NodeId } from "../backend/types";

export interface HoverState {
  id: NodeId;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
}

export interface HoverStore {
  get(): HoverState | null;
  set(next: HoverState | null): void;
  subscribe(listener: () => void): () => void;
}

export function createHoverStore(): HoverStore {
  let current: HoverState | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    set(next) {
      if (next === current || (next && current && next.id === current.id && next.size === current.size)) return;
      current = next;
      listeners.forEach((listener) => listener());
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The hovered node, or null. */
export function useHover(store: HoverStore): HoverState | null {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** Whether `id` is the hovered node; changes only when that answer does. */
export function useHovered(store: HoverStore, id: NodeId): boolean {
  return useSyncExternalStore(store.subscribe, () => store.get()?.id === id);
}
