// The chart's first slice of a result, asked the moment the result is there: its answer is on
// its way while the results screen renders, rather than asked only once the screen is up.
import type { Backend, NodeId, ViewNode } from "../backend/types";
import { MIN_RATIO, SLICE_DEPTH } from "./useFocusLoad";

/** The root's first slice, asked ahead; it is handed out once. */
export interface FirstView {
  rootId: NodeId;
  /** The answer asked ahead the first time; null after that. */
  take(): Promise<ViewNode> | null;
}

/** Asks for the root's first slice now; a failure is the taker's to see. */
export function askFirstView(backend: Backend, rootId: NodeId): FirstView {
  let asked: Promise<ViewNode> | null = backend.view(rootId, SLICE_DEPTH, MIN_RATIO);
  asked.catch(() => {});
  return {
    rootId,
    take() {
      const answer = asked;
      asked = null;
      return answer;
    },
  };
}

/**
 * `backend`, whose first question for the root's first slice takes the answer of `first`;
 * every later question, and every other command, goes to `backend` itself.
 */
export function withFirstView(backend: Backend, first: FirstView | undefined): Backend {
  if (!first) return backend;
  const view = (id: NodeId, depth: number, minRatio: number): Promise<ViewNode> =>
    (id === first.rootId && depth === SLICE_DEPTH && minRatio === MIN_RATIO ? first.take() : null) ??
    backend.view(id, depth, minRatio);
  const bound = new Map<PropertyKey, unknown>();
  return new Proxy(backend, {
    get(target, prop) {
      if (prop === "view") return view;
      const value: unknown = Reflect.get(target, prop, target);
      if (typeof value !== "function") return value;
      // The same function every time, as a plain object's method would be.
      if (!bound.has(prop)) bound.set(prop, value.bind(target));
      return bound.get(prop);
    },
  });
}
