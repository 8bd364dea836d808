// Moving the keyboard focus over the chart's arcs: along a ring (clockwise or back, wrapping
// round), outward to a child's ring and inward to the parent's, as the arcs of the last frame lie.

/** What a step needs of a drawn arc. */
export interface KeyArc {
  key: string;
  a0: number;
  a1: number;
  ring: number;
  opacity: number;
}

export type ArcStep = "next" | "prev" | "first" | "last" | "out" | "in";

/** The step a key press asks for, or null for a key the chart leaves alone. */
export function stepOfKey(key: string): ArcStep | null {
  switch (key) {
    case "ArrowRight":
      return "next";
    case "ArrowLeft":
      return "prev";
    case "Home":
      return "first";
    case "End":
      return "last";
    case "ArrowDown":
      return "out";
    case "ArrowUp":
      return "in";
    default:
      return null;
  }
}

/** Arcs too faint to see (leaving, not yet revealed) take no focus. */
const SEEN = 0.05;

const byStart = (a: KeyArc, b: KeyArc) => a.a0 - b.a0;

/**
 * The key of the arc a step from `from` lands on. With no focused arc among those drawn, any
 * step starts at the first arc of the innermost ring. Outward goes to the arc's first child, or
 * without one shown to the arc beyond its middle; inward to its parent. A step with nowhere to
 * go stays.
 */
export function stepArc(
  arcs: readonly KeyArc[],
  parentOf: (key: string) => string | null,
  from: string | null,
  step: ArcStep,
): string | null {
  const seen = arcs.filter((a) => a.opacity >= SEEN && a.a1 > a.a0);
  if (seen.length === 0) return null;
  const at = from === null ? undefined : seen.find((a) => a.key === from);
  if (!at) {
    const inner = Math.min(...seen.map((a) => a.ring));
    return seen.filter((a) => a.ring === inner).sort(byStart)[0].key;
  }
  const ring = seen.filter((a) => a.ring === at.ring).sort(byStart);
  const i = ring.indexOf(at);
  switch (step) {
    case "next":
      return ring[(i + 1) % ring.length].key;
    case "prev":
      return ring[(i - 1 + ring.length) % ring.length].key;
    case "first":
      return ring[0].key;
    case "last":
      return ring[ring.length - 1].key;
    case "out": {
      const outer = seen.filter((a) => a.ring === at.ring + 1).sort(byStart);
      const child = outer.find((a) => parentOf(a.key) === at.key);
      const mid = (at.a0 + at.a1) / 2;
      return (child ?? outer.find((a) => a.a0 <= mid && mid < a.a1) ?? at).key;
    }
    case "in": {
      const parent = parentOf(at.key);
      return seen.some((a) => a.key === parent) ? (parent as string) : at.key;
    }
  }
}

/**
 * The names from just below the focus down to the node of `key`, walking up its parents; null
 * when the walk does not reach the focus (a node left from another view).
 */
export function trailOf(
  nodes: ReadonlyMap<string, { name: string; parentKey: string | null }>,
  key: string,
  focusKey: string | null,
): string[] | null {
  const names: string[] = [];
  let at: string | null = key;
  while (at !== null && at !== focusKey) {
    const n = nodes.get(at);
    if (!n || names.length > nodes.size) return null;
    names.push(n.name);
    at = n.parentKey;
  }
  return at === null ? null : names.reverse();
}
