// Paints one frame of the chart onto its canvas: the free-space track, then the arcs, each
// filled in its category's shade inside a 1 px outline in the page colour.
//
// A canvas pays per drawing call, and stroking costs about as much again as filling, so the
// outlines are not stroked arc by arc. Each run of touching arcs on a ring (same radii and
// opacity) gets one band in the outline colour, as wide as their outlines reach, and every
// arc then fills its shape shrunk by half the outline's width on top of it. An arc too narrow
// to show any fill inside its outline costs no call of its own.
//
// Unlifted arcs never overlap, so their order does not show. A lifted arc (the hovered one)
// overlaps its outer neighbours: the list is cut at every lifted arc, and the pieces are
// painted in list order, the lifted arc with a fill and a stroke of its own, as a stack of
// elements would be.
//
// Within a piece, groups that held still since the last frame come from a layer of their own
// (see arcLayers.ts), so a hover that moves a few arcs repaints only those; and an arc whose
// shape held still is filled from the path it had, which costs one call instead of a few.

import { paintFocusMark } from "./focusMark";
import { categoryColor } from "../utils/categories";
import type { ArcFrame, FreeArc } from "./engine";
import { GroupRecord, NO_SHAPE, PieceCache, ShapeCache, offscreenLayer, type Context2D, type Layer, type LayerFactory } from "./arcLayers";
import { inset, insetAngles } from "./geometry";

export const FREE_FILL = "#64748b26";
/** Full brightening of the arc under the pointer. */
export const HOVER_BRIGHTNESS = 1.08;
/** Half the outline's width, in px. */
const HALF_LINE = 0.5;
/** Largest sagitta of a chord that stands for a narrow arc's circle, in px. */
const SAGITTA = 0.05;

export interface PaintStyle {
  dark: boolean;
  /** The outline colour (the page colour); empty for none. */
  line: string;
  /** Brightening of arcs by key, from 0 (none) to 1 (`HOVER_BRIGHTNESS`). */
  glow: ReadonlyMap<string, number>;
  /** The arc that holds the keyboard focus, outlined in `ink` over a thin line of `line`. */
  focus?: { key: string; ink: string } | null;
}


/** The path calls the painter makes; also what the tests record. */
export type PathSink = Pick<CanvasRenderingContext2D, "moveTo" | "lineTo" | "arc" | "closePath">;

export const QUARTER = Math.PI / 2;

/** Joins on the circle of radius r from canvas angle s to e (either way round). */
function along(ctx: PathSink, r: number, s: number, e: number): void {
  const span = Math.abs(e - s);
  // Where the sagitta stays under SAGITTA one chord does, and costs less than a canvas arc.
  if (r * span * span <= 8 * SAGITTA) {
    ctx.lineTo(r * Math.cos(s), r * Math.sin(s));
    ctx.lineTo(r * Math.cos(e), r * Math.sin(e));
  } else {
    ctx.arc(0, 0, r, s, e, e < s);
  }
}

/**
 * Adds the ring segment between canvas angles s < e (from 3 o'clock, clockwise) and radii
 * r0 < r1, grown by `grow` px on every side (shrunk where negative), as one closed subpath.
 * Its radial ends move parallel to themselves. False when nothing is left of it.
 */
export function addShape(ctx: PathSink, s: number, e: number, r0: number, r1: number, grow: number): boolean {
  const inner = Math.max(0, r0 - grow);
  const outer = r1 + grow;
  if (outer <= inner) return false;
  if (outer <= Math.abs(grow)) return false;
  // The angle by which a parallel shift of the ends by `grow` px moves them at radius r.
  const so = s - Math.asin(grow / outer);
  const eo = e + Math.asin(grow / outer);
  if (eo <= so) return false;
  let si = s;
  let ei = e;
  if (inner > Math.abs(grow)) {
    si -= Math.asin(grow / inner);
    ei += Math.asin(grow / inner);
  }
  // Ends that meet before the inner circle make a wedge with its tip in the middle.
  if (inner <= Math.abs(grow) || ei <= si) si = ei = (s + e) / 2;
  ctx.moveTo(outer * Math.cos(so), outer * Math.sin(so));
  along(ctx, outer, so, eo);
  along(ctx, inner, ei, si);
  ctx.closePath();
  return true;
}

/** `addShape` for a segment shifted by its lift (tx, ty). */
export function addRing(ctx: PathSink, s: number, e: number, r0: number, r1: number, grow: number, tx: number, ty: number): boolean {
  if (tx === 0 && ty === 0) return addShape(ctx, s, e, r0, r1, grow);
  return addShape(shifted(ctx, tx, ty), s, e, r0, r1, grow);
}

/** A sink that moves every point by (tx, ty). */
function shifted(ctx: PathSink, tx: number, ty: number): PathSink {
  return {
    moveTo: (x, y) => ctx.moveTo(x + tx, y + ty),
    lineTo: (x, y) => ctx.lineTo(x + tx, y + ty),
    arc: (x, y, r, s, e, ccw) => ctx.arc(x + tx, y + ty, r, s, e, ccw),
    closePath: () => ctx.closePath(),
  };
}

/** "#rrggbb" made brighter by `factor` per channel (as the CSS brightness filter does), as "rgb(…)". */
export function brighten(hex: string, factor: number): string {
  const v = parseInt(hex.slice(1, 7), 16);
  const ch = (shift: number) => Math.min(255, Math.round(((v >> shift) & 255) * factor));
  return "rgb(" + ch(16) + "," + ch(8) + "," + ch(0) + ")";
}

/** Fewest arcs worth keeping in a layer: below it, painting them costs less than the copy. */
const MIN_HELD = 48;

export class ArcCanvas {
  private readonly ctx: CanvasRenderingContext2D | null;
  private size = 0;
  private dpr = 0;
  /** The frame's arcs while a piece is painted, with their inset canvas angles and colours by index. */
  private arcs: readonly ArcFrame[] = [];
  private s = new Float64Array(256);
  private e = new Float64Array(256);
  private colour: string[] = [];
  /**
   * Groups of the piece being painted (arcs of one ring with the same radii and opacity), in
   * the order they first appear: by outer radius, then by inner radius and opacity (inner
   * radii of one outer radius lie whole px apart, opacities in 1/255 steps) to the group.
   */
  private readonly groupOf = new Map<number, Map<number, number>>();
  private readonly spare: Map<number, number>[] = [];
  private readonly groups: number[][] = [];
  private groupCount = 0;
  /** Per group of the piece: 1 where it comes from the piece's layer. */
  private held = new Uint8Array(64);
  private readonly byStart = (p: number, q: number) => this.arcs[p].a0 - this.arcs[q].a0;
  /** Per piece of the list, in order: its layer and what it holds. */
  private readonly pieces: PieceCache[] = [];
  private stamp = "";
  private scale = 1;
  private readonly shapes = new ShapeCache(addShape);

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly makeLayer: LayerFactory = offscreenLayer,
  ) {
    this.ctx = canvas.getContext("2d");
  }

  /** Sizes the backing store for a chart of `size` CSS px at the device pixel ratio `dpr`. */
  resize(size: number, dpr: number): void {
    if (size === this.size && dpr === this.dpr) return;
    this.size = size;
    this.dpr = dpr;
    const px = Math.max(1, Math.round(size * dpr));
    this.canvas.width = px;
    this.canvas.height = px;
  }

  paint(arcs: readonly ArcFrame[], free: FreeArc | null, style: PaintStyle): void {
    const ctx = this.ctx;
    if (!ctx) return;
    const { canvas } = this;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    // Chart coordinates: CSS px with the origin in the centre.
    this.scale = canvas.width / Math.max(1, this.size);
    this.chartTransform(ctx);
    ctx.lineWidth = 2 * HALF_LINE;
    ctx.lineJoin = "miter";
    ctx.miterLimit = 4;
    this.stamp = style.line + " " + canvas.width + "x" + canvas.height + " " + this.scale;

    if (free && free.opacity > 0) {
      insetAngles(free.a0, free.a1, free.r1);
      ctx.beginPath();
      addShape(ctx, inset.a0 - QUARTER, inset.a1 - QUARTER, free.r0, free.r1, 0);
      ctx.globalAlpha = free.opacity;
      ctx.fillStyle = FREE_FILL;
      ctx.fill();
    }

    this.arcs = arcs;
    if (this.s.length < arcs.length) {
      this.s = new Float64Array(arcs.length * 2);
      this.e = new Float64Array(arcs.length * 2);
    }
    const colour = this.colour;
    colour.length = arcs.length;
    for (let i = 0; i < arcs.length; i++) {
      const a = arcs[i];
      colour[i] = categoryColor(a.fill, a.ring, style.dark);
    }
    let from = 0;
    let piece = 0;
    for (let i = 0; i < arcs.length; i++) {
      const a = arcs[i];
      const glows = style.glow.size > 0 && (style.glow.get(a.key) ?? 0) > 0;
      if (a.tx === 0 && a.ty === 0 && !glows) continue;
      this.piece(ctx, piece++, from, i, style);
      this.single(ctx, a, colour[i], style);
      from = i + 1;
    }
    this.piece(ctx, piece++, from, arcs.length, style);
    // Layers of pieces this frame does not have go with them.
    this.pieces.length = Math.min(this.pieces.length, piece);
    this.shapes.sweep(arcs.length);
    if (style.focus) {
      const a = arcs.find((x) => x.key === style.focus?.key);
      if (a) paintFocusMark(ctx, a, style.focus.ink, style.line);
    }
    ctx.globalAlpha = 1;
    ctx.lineWidth = 2 * HALF_LINE;
    this.arcs = [];
  }

  private chartTransform(ctx: Context2D): void {
    const { width, height } = this.canvas;
    ctx.setTransform(this.scale, 0, 0, this.scale, width / 2, height / 2);
  }
  /** One arc with a fill and a stroke of its own: lifted, brightened, or both. */
  private single(ctx: CanvasRenderingContext2D, a: ArcFrame, fill: string, style: PaintStyle): void {
    if (a.opacity <= 0) return;
    insetAngles(a.a0, a.a1, a.r1);
    const s = inset.a0 - QUARTER;
    const e = inset.a1 - QUARTER;
    const glow = style.glow.get(a.key) ?? 0;
    const factor = 1 + (HOVER_BRIGHTNESS - 1) * glow;
    ctx.globalAlpha = a.opacity;
    ctx.beginPath();
    if (addRing(ctx, s, e, a.r0, a.r1, -HALF_LINE, a.tx, a.ty)) {
      ctx.fillStyle = glow > 0 ? brighten(fill, factor) : fill;
      ctx.fill();
    }
    if (style.line) {
      ctx.beginPath();
      addRing(ctx, s, e, a.r0, a.r1, 0, a.tx, a.ty);
      ctx.strokeStyle = glow > 0 && style.line.startsWith("#") ? brighten(style.line, factor) : style.line;
      ctx.stroke();
    }
  }

  /** Sorts arcs[from..to) with some opacity into groups, in the order the groups first appear. */
  private group(from: number, to: number, sortByStart: boolean): void {
    const { arcs, groupOf, spare, groups } = this;
    for (const inner of groupOf.values()) {
      inner.clear();
      spare.push(inner);
    }
    groupOf.clear();
    for (let g = 0; g < this.groupCount; g++) groups[g].length = 0;
    this.groupCount = 0;
    for (let i = from; i < to; i++) {
      const a = arcs[i];
      const alpha = Math.round(a.opacity * 255);
      if (alpha <= 0) continue;
      insetAngles(a.a0, a.a1, a.r1);
      this.s[i] = inset.a0 - QUARTER;
      this.e[i] = inset.a1 - QUARTER;
      let inner = groupOf.get(a.r1);
      if (!inner) groupOf.set(a.r1, (inner = spare.pop() ?? new Map()));
      const key = a.r0 * 512 + alpha;
      let g = inner.get(key);
      if (g === undefined) {
        inner.set(key, (g = this.groupCount++));
        if (g === groups.length) groups.push([]);
      }
      groups[g].push(i);
    }
    // With outlines, bands and fills go round each group in order.
    if (sortByStart) for (let g = 0; g < this.groupCount; g++) groups[g].sort(this.byStart);
  }

  /**
   * Paints arcs[from..to), none of them lifted, as the `index`th piece of the list: the groups
   * its layer holds unchanged with one copy, the others afresh.
   */
  private piece(ctx: CanvasRenderingContext2D, index: number, from: number, to: number, style: PaintStyle): void {
    const cache = (this.pieces[index] ??= new PieceCache());
    if (from >= to) return;
    this.group(from, to, style.line !== "");
    const { arcs, groups, colour } = this;
    const count = this.groupCount;
    if (this.held.length < count) this.held = new Uint8Array(count * 2);
    const held = this.held;
    held.fill(0, 0, count);
    cache.restamp(this.stamp);

    let usable = cache.heldCount > 0;
    for (let j = 0; usable && j < cache.heldCount; j++) {
      const g = cache.heldAt[j];
      usable = g < count && cache.held[j].same(arcs, groups[g], colour);
    }
    if (!usable) {
      // Groups that came out of the last frame unchanged are likely to stay so: keep those.
      cache.heldCount = 0;
      let steady = 0;
      for (let g = 0; g < Math.min(count, cache.lastCount); g++) {
        if (cache.last[g].same(arcs, groups[g], colour)) {
          held[g] = 1;
          steady += groups[g].length;
        }
      }
      if (steady >= MIN_HELD) usable = this.hold(cache, style);
    }
    held.fill(0, 0, count);
    if (usable) {
      for (let j = 0; j < cache.heldCount; j++) held[cache.heldAt[j]] = 1;
      this.copy(ctx, cache.layer!);
    }
    if (style.line) this.bandsOf(ctx, 0, style.line);
    this.fillsOf(ctx, 0, style.line ? -HALF_LINE : 0);

    for (let g = 0; g < count; g++) (cache.last[g] ??= new GroupRecord()).set(arcs, groups[g], colour);
    cache.lastCount = count;
  }

  /** Paints the groups marked in `held` into the piece's layer and records them; false where no layer can be made. */
  private hold(cache: PieceCache, style: PaintStyle): boolean {
    const layer = cache.clearedLayer(this.canvas.width, this.canvas.height, this.makeLayer);
    if (!layer) return false;
    const { arcs, groups, colour, held } = this;
    for (let g = 0; g < this.groupCount; g++) {
      if (!held[g]) continue;
      const j = cache.heldCount++;
      (cache.held[j] ??= new GroupRecord()).set(arcs, groups[g], colour);
      cache.heldAt[j] = g;
    }
    const lc = layer.ctx;
    this.chartTransform(lc);
    if (style.line) this.bandsOf(lc, 1, style.line);
    this.fillsOf(lc, 1, style.line ? -HALF_LINE : 0);
    return true;
  }

  /** Copies a layer onto the canvas, pixel for pixel. */
  private copy(ctx: CanvasRenderingContext2D, layer: Layer): void {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.drawImage(layer.canvas, 0, 0);
    this.chartTransform(ctx);
  }

  /** Outline bands of the piece's groups whose `held` mark is `mark`. */
  private bandsOf(ctx: Context2D, mark: number, line: string): void {
    const { arcs, groups, held, s: S, e: E } = this;
    const count = this.groupCount;
    ctx.fillStyle = line;
    for (let g = 0; g < count; g++) {
      if (held[g] !== mark) continue;
      const list = groups[g];
      const { r0, r1, opacity } = arcs[list[0]];
      ctx.globalAlpha = opacity;
      ctx.beginPath();
      // Touching arcs share one band: their outlines meet across the gap between them.
      let s = S[list[0]];
      let e = E[list[0]];
      let end = arcs[list[0]].a1;
      for (let k = 1; k < list.length; k++) {
        const p = list[k];
        if ((arcs[p].a0 - end) * r1 > HALF_LINE) {
          addShape(ctx, s, e, r0, r1, HALF_LINE);
          s = S[p];
        }
        e = Math.max(e, E[p]);
        end = Math.max(end, arcs[p].a1);
      }
      addShape(ctx, s, e, r0, r1, HALF_LINE);
      ctx.fill();
    }
  }

  /** Fills of the piece's groups whose `held` mark is `mark`, each grown by `grow` px. */
  private fillsOf(ctx: Context2D, mark: number, grow: number): void {
    const { arcs, groups, held, s: S, e: E, colour } = this;
    const count = this.groupCount;
    let fill = "";
    let alpha = -1;
    for (let g = 0; g < count; g++) {
      if (held[g] !== mark) continue;
      const list = groups[g];
      for (let k = 0; k < list.length; k++) {
        const p = list[k];
        const a = arcs[p];
        if (a.opacity !== alpha) ctx.globalAlpha = alpha = a.opacity;
        if (colour[p] !== fill) ctx.fillStyle = fill = colour[p];
        const path = this.shapes.path(a.key, S[p], E[p], a.r0, a.r1, grow);
        if (path) {
          if (path !== NO_SHAPE) ctx.fill(path);
          continue;
        }
        ctx.beginPath();
        if (addShape(ctx, S[p], E[p], a.r0, a.r1, grow)) ctx.fill();
      }
    }
  }
}
