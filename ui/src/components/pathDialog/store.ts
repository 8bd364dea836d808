// The page's one path dialog at a time: a request waits here until the dialog host shows it, and
// is answered when the dialog closes. Where the dialog opens next is the folder last chosen or
// browsed, for as long as the page lives.
import { useSyncExternalStore } from "react";
import type { ListFolders } from "../../backend/chooser";

export type PathMode = "folder" | "open" | "save";

export interface PathAsk {
  readonly id: number;
  readonly mode: PathMode;
  /** The save dialog's name for the new file, before it is made fit for the system. */
  readonly suggestedName?: string;
  readonly list: ListFolders;
}

let current: { ask: PathAsk; resolve: (path: string | null) => void } | null = null;
let nextId = 1;
let hosts = 0;
let lastFolder: string | null = null;
const listeners = new Set<() => void>();

const changed = () => listeners.forEach((listener) => listener());

/** Shows the page's path dialog; resolves with the path chosen, or null when cancelled. A request
 *  while the dialog is open counts as cancelled, as it does for the system's chooser. */
export function askPath(request: Omit<PathAsk, "id">): Promise<string | null> {
  if (hosts === 0) return Promise.reject(new Error("no path dialog on this page"));
  if (current) return Promise.resolve(null);
  return new Promise((resolve) => {
    current = { ask: { ...request, id: nextId++ }, resolve };
    changed();
  });
}

/** Ends the request `ask` with `path` (null: cancelled); an answer for an ended request is dropped. */
export function answerPath(ask: PathAsk, path: string | null) {
  if (!current || current.ask !== ask) return;
  const { resolve } = current;
  current = null;
  changed();
  resolve(path);
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const snapshot = () => current?.ask ?? null;

/** The request the dialog host shows now, if any. */
export function useCurrentAsk(): PathAsk | null {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/** Counts a mounted dialog host; the returned function ends it, cancelling a request left open. */
export function holdHost(): () => void {
  hosts++;
  return () => {
    hosts--;
    if (hosts === 0 && current) answerPath(current.ask, null);
  };
}

export const startFolder = (): string | null => lastFolder;
export function rememberFolder(folder: string) {
  lastFolder = folder;
}
