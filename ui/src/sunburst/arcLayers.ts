// Bitmaps that keep painted groups of arcs from one frame to the next.
//
// A group is a run of arcs the painter fills together: one ring, the same radii and opacity.
// While only a few arcs move (a hover lifts and brightens one, dims or undims its kin), most
// groups come out of a frame exactly as they went in. Those are painted once into a layer the
// size of the backing store and from then on copied with one `drawImage`, until one of them
// changes in any way that shows (angles, radii, opacity, colour), or the outline colour or the
// size of the backing store does. The groups painted afresh go on top of the copy; groups of a
// ring lie apart, so that order shows only in the rounding of a few edge pixels.

import type { ArcFrame } from "./engine";

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface Layer {
  readonly canvas: HTMLCanvasElement | OffscreenCanvas;
  readonly ctx: Context2D;
}

/** Makes a layer of `width` × `height` px; null where the platform has none to give. */
export type LayerFactory = (width: number, height: number) => Layer | null;

export const offscreenLayer: LayerFactory = (width, height) => {
  if (typeof OffscreenCanvas === "undefined") return null;
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d");
  return ctx ? { canvas, ctx } : null;
};

/** Fields of an arc that decide its pixels within a group, besides its colour. */
const FIELDS = 5;

/** What one group painted: per arc, in painting order, its angles, radii, opacity and colour. */
export class GroupRecord {
  private count = 0;
  private nums = new Float64Array(0);
  private readonly colours: string[] = [];

  set(arcs: readonly ArcFrame[], list: readonly number[], colour: readonly string[]): void {
    const n = list.length;
    if (this.nums.length < n * FIELDS) this.nums = new Float64Array(n * FIELDS * 2);
    const v = this.nums;
    for (let k = 0; k < n; k++) {
      const p = list[k];
      const a = arcs[p];
      const o = k * FIELDS;
      v[o] = a.a0;
      v[o + 1] = a.a1;
      v[o + 2] = a.r0;
      v[o + 3] = a.r1;
      v[o + 4] = a.opacity;
      this.colours[k] = colour[p];
    }
    this.colours.length = n;
    this.count = n;
  }

  same(arcs: readonly ArcFrame[], list: readonly number[], colour: readonly string[]): boolean {
    const n = list.length;
    if (n !== this.count) return false;
    const v = this.nums;
    for (let k = 0; k < n; k++) {
      const p = list[k];
      const a = arcs[p];
      const o = k * FIELDS;
      if (
        v[o] !== a.a0 || v[o + 1] !== a.a1 || v[o + 2] !== a.r0 || v[o + 3] !== a.r1 ||
        v[o + 4] !== a.opacity || this.colours[k] !== colour[p]
      ) {
        return false;
      }
    }
    return true;
  }
}

/** What the painter keeps for one piece of the arc list (the arcs between two lifted ones). */
export class PieceCache {
  layer: Layer | null = null;
  /** The outline colour and backing store the records below hold for. */
  stamp = "";
  /** Groups painted into the layer, and where each stood among the piece's groups. */
  readonly held: GroupRecord[] = [];
  readonly heldAt: number[] = [];
  heldCount = 0;
  /** The piece's groups in the last frame, by place. */
  readonly last: GroupRecord[] = [];
  lastCount = 0;

  /** Forgets everything held when the stamp changes. */
  restamp(stamp: string): void {
    if (stamp === this.stamp) return;
    this.stamp = stamp;
    this.heldCount = 0;
    this.lastCount = 0;
  }

  /** The layer, cleared and sized to the backing store (made on first use); null where none can be made. */
  clearedLayer(width: number, height: number, make: LayerFactory): Layer | null {
    let l = this.layer;
    if (!l || l.canvas.width !== width || l.canvas.height !== height) l = this.layer = make(width, height);
    if (!l) return null;
    l.ctx.setTransform(1, 0, 0, 1, 0, 0);
    l.ctx.clearRect(0, 0, width, height);
    return l;
  }
}

/** What `ShapeCache.path` gives for a shape with nothing inside it. */
export const NO_SHAPE = {} as Path2D;

interface Shape {
  s: number;
  e: number;
  r0: number;
  r1: number;
  grow: number;
  path: Path2D | null;
  /** The sweep in which the arc was last asked for. */
  seen: number;
}

/**
 * Fill paths of arcs by key. An arc asked for with the shape it had the last time gets a path
 * (made on its second such frame, so that arcs in motion cost nothing here); any other answer
 * is null, and the caller draws the shape itself.
 */
export class ShapeCache {
  private readonly shapes = new Map<string, Shape>();
  private sweeps = 0;

  constructor(private readonly add: (path: Path2D, s: number, e: number, r0: number, r1: number, grow: number) => boolean) {}

  path(key: string, s: number, e: number, r0: number, r1: number, grow: number): Path2D | null {
    const sh = this.shapes.get(key);
    if (!sh) {
      this.shapes.set(key, { s, e, r0, r1, grow, path: null, seen: this.sweeps });
      return null;
    }
    sh.seen = this.sweeps;
    if (sh.s !== s || sh.e !== e || sh.r0 !== r0 || sh.r1 !== r1 || sh.grow !== grow) {
      sh.s = s; sh.e = e; sh.r0 = r0; sh.r1 = r1; sh.grow = grow; sh.path = null;
      return null;
    }
    if (!sh.path && typeof Path2D !== "undefined") {
      const path = new Path2D();
      sh.path = this.add(path, s, e, r0, r1, grow) ? path : NO_SHAPE;
    }
    return sh.path;
  }

  /** Ends a frame of `drawn` arcs: once the cache holds many more, those not asked for go. */
  sweep(drawn: number): void {
    if (this.shapes.size > 2 * drawn + 64) {
      for (const [key, sh] of this.shapes) if (sh.seen !== this.sweeps) this.shapes.delete(key);
    }
    this.sweeps++;
  }
}
