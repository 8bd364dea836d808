// The demo's orders of a folder's children, the same the native side keeps.
import type { SortKey, SortOrder } from "../types";
import type { DemoNode } from "./tree";

const foldAscii = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** A to Z: ASCII letters without regard to case, runs of digits by value, the raw text last. */
export function compareNames(a: string, b: string): number {
  const x = foldAscii(a);
  const y = foldAscii(b);
  let i = 0;
  let j = 0;
  while (i < x.length && j < y.length) {
    if (/\d/.test(x[i]) && /\d/.test(y[j])) {
      let ei = i;
      let ej = j;
      while (ei < x.length && /\d/.test(x[ei])) ei++;
      while (ej < y.length && /\d/.test(y[ej])) ej++;
      const di = BigInt(x.slice(i, ei));
      const dj = BigInt(y.slice(j, ej));
      if (di !== dj) return di < dj ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      if (x[i] !== y[j]) return x[i] < y[j] ? -1 : 1;
      i++;
      j++;
    }
  }
  if (x.length - i !== y.length - j) return x.length - i < y.length - j ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The way each key runs when no order is asked for. */
export const NATURAL_ORDER: Record<SortKey, SortOrder> = { size: "desc", name: "asc", files: "desc", modified: "desc" };

const COMPARE: Record<SortKey, (a: DemoNode, b: DemoNode) => number> = {
  // The children are kept largest first already; a stable sort keeps that order for equal sizes.
  size: (a, b) => b.size - a.size,
  name: (a, b) => compareNames(a.name, b.name),
  files: (a, b) => b.files - a.files || compareNames(a.name, b.name),
  modified: (a, b) => b.modified - a.modified || compareNames(a.name, b.name),
};

export function isSortKey(key: unknown): key is SortKey {
  return typeof key === "string" && Object.prototype.hasOwnProperty.call(NATURAL_ORDER, key);
}

/** `ids` in `sort`'s order; the other order is exactly that list read backwards. */
export function sortedIds(nodes: DemoNode[], ids: number[], sort: SortKey, order: SortOrder = NATURAL_ORDER[sort]): number[] {
  const out = [...ids].sort((a, b) => COMPARE[sort](nodes[a], nodes[b]));
  return order === NATURAL_ORDER[sort] ? out : out.reverse();
}
