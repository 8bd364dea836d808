// What the ring chart's engine reads and gives out: the view slices it takes in, the nodes it
// springs, and the arcs of a frame.

import type { CategoryKey } from "../utils/categories";
import { arcPath } from "./geometry";

export type { CategoryKey };
export type ArcFill = CategoryKey | "rest";

/** The fields of a view slice the engine reads (structurally a `ViewNode`). */
export interface SliceNode {
  id: number;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  category: CategoryKey;
  children: SliceNode[];
  restSize: number;
  restCount: number;
  /** Seconds since 1970; 0 or left out where unknown. */
  modified?: number;
}

export interface NodeFields {
  id: number | null;
  parentKey: string | null;
  depth: number;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  category: ArcFill;
  restCount: number;
  modified?: number;
}

export interface SNode extends NodeFields {
  key: string;
  x0: number;
  x1: number;
  dx0: number;
  dx1: number;
  vx0: number;
  vx1: number;
  alpha: number;
  va: number;
  alive: boolean;
  lift: number;
  vl: number;
  dim: number;
  vd: number;
  revealAt: number;
}

/**
 * One arc to draw: the ring segment between angles `a0` < `a1` (before the insets of `arcPath`)
 * and radii `r0` < `r1`, shifted by the lift (`tx`, `ty`). `d` gives it as SVG path data.
 */
export class ArcFrame {
  constructor(
    readonly key: string,
    readonly a0: number,
    readonly a1: number,
    readonly r0: number,
    readonly r1: number,
    readonly tx: number,
    readonly ty: number,
    readonly fill: ArcFill,
    readonly ring: number,
    readonly opacity: number,
  ) {}

  get d(): string {
    return arcPath(this.a0, this.a1, this.r0, this.r1);
  }
}

/** The free-space track: a ring segment like an arc's, without lift, key or colour. */
export class FreeArc {
  constructor(
    readonly a0: number,
    readonly a1: number,
    readonly r0: number,
    readonly r1: number,
    readonly opacity: number,
  ) {}

  get d(): string {
    return arcPath(this.a0, this.a1, this.r0, this.r1);
  }
}

export interface ViewWindow {
  x0: number;
  x1: number;
  d: number;
  v0: number;
  v1: number;
  vd: number;
}

export const nodeKey = (id: number): string => "n" + id;
export const restKey = (parentId: number): string => "r" + parentId;
