// Starting a folder's scan, and the start-up question of what to show first: the page asks it
// while React is still mounting, so the folder named at start is already being scanned by then.
import type { Backend, Exclusions, Measure, ScanHandlers } from "./backend/types";
import { storedExclusions, storedMeasure } from "./hooks/useSettings";

/** What a scan is started with: the settings of the moment it starts. */
export interface ScanOptions {
  measure: Measure;
  /** Left out, nothing is excluded. */
  exclusions?: Exclusions;
}

/** Subscribes `handlers` to a new scan of `path`; resolves to the function that ends them. */
export type ScanStarter = (handlers: ScanHandlers) => Promise<() => void>;

/** The one place a folder's scan is started from. */
export function startFolderScan(backend: Backend, path: string, handlers: ScanHandlers, options: ScanOptions) {
  return backend.startScan(path, handlers, options.measure, options.exclusions);
}

/**
 * Starts a scan now and keeps its events until someone takes it over: `take` replays them in order
 * and passes on the later ones. Only the first `take` gets the scan; later ones are refused.
 */
export function heldScan(start: ScanStarter): ScanStarter {
  type Event = { [K in keyof ScanHandlers]: { kind: K; arg: Parameters<ScanHandlers[K]>[0] } }[keyof ScanHandlers];
  const held: Event[] = [];
  let target: ScanHandlers | null = null;
  const deliver = (e: Event) => {
    if (!target) held.push(e);
    else (target[e.kind] as (arg: unknown) => void)(e.arg);
  };
  const started = start({
    onProgress: (arg) => deliver({ kind: "onProgress", arg }),
    onDone: (arg) => deliver({ kind: "onDone", arg }),
    onError: (arg) => deliver({ kind: "onError", arg }),
  });
  // A failure to start is the taker's to handle; until then it is not an unhandled rejection.
  started.catch(() => {});
  let taken = false;
  return (handlers) => {
    if (taken) return Promise.reject(new Error("the scan was taken over already"));
    taken = true;
    target = handlers;
    for (const e of held.splice(0)) deliver(e);
    return started;
  };
}

/** What the program was started on: a saved scan to open, or a folder whose scan has begun. */
export type StartAnswer = { kind: "file"; file: string } | { kind: "folder"; path: string; scan: ScanStarter } | null;

/**
 * Asks the backend what the program was started on, and starts the folder's scan at once with
 * `options` (read when the answer comes). A saved scan comes before any folder, as it is asked first.
 */
export async function askStart(backend: Backend, options: () => ScanOptions): Promise<StartAnswer> {
  const file = await backend.startFile?.().catch(() => null);
  if (file) return { kind: "file", file };
  const path = await backend.startFolder?.().catch(() => null);
  if (!path) return null;
  const opts = options();
  return { kind: "folder", path, scan: heldScan((handlers) => startFolderScan(backend, path, handlers, opts)) };
}

/** `askStart` as soon as the backend is there, with the stored settings, before the page mounts. */
export function askStartEarly(backendReady: Promise<Backend>): Promise<StartAnswer> {
  const answer = backendReady.then((backend) => askStart(backend, () => ({ measure: storedMeasure(), exclusions: storedExclusions() })));
  answer.catch(() => {});
  return answer;
}
