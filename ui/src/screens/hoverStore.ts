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

/** What a hover record is built from: a chart node (whose id is null on the arc of the smaller
 *  items) or a list row. */
export interface HoverSource {
  id: NodeId | null;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
}

/** The record of what the pointer or the keyboard rests on, or that a zoom goes to; null for a
 *  chart node that stands for no single item. */
export function hoverRecord(node: HoverSource & { id: NodeId }): HoverState;
export function hoverRecord(node: HoverSource): HoverState | null;
export function hoverRecord(node: HoverSource): HoverState | null {
  if (node.id === null) return null;
  return { id: node.id, name: node.name, size: node.size, files: node.files, isDir: node.isDir };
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
