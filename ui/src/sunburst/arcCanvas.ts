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

import { categoryColor } from "../utils/categories";
import type { ArcFrame, FreeArc } from "./engine";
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
}

/** The path calls the painter makes; also what the tests record. */
export type PathSink = Pick<CanvasRenderingContext2D, "moveTo" | "lineTo" | "arc" | "closePath">;

const QUARTER = Math.PI / 2;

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
function addRing(ctx: PathSink, s: number, e: number, r0: number, r1: number, grow: number, tx: number, ty: number): boolean {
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

interface Placed {
  arc: ArcFrame;
  /** Inset canvas angles of the segment. */
  s: number;
  e: number;
}

export class ArcCanvas {
  private readonly ctx: CanvasRenderingContext2D | null;
  private size = 0;
  private dpr = 0;
  /**
   * Arcs of the piece being painted, by ring: by outer radius, then by inner radius and
   * opacity (inner radii of one outer radius lie whole px apart, opacities in 1/255 steps).
   */
  private readonly rings = new Map<number, Map<number, Placed[]>>();

  constructor(private readonly canvas: HTMLCanvasElement) {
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
    const scale = canvas.width / Math.max(1, this.size);
    ctx.setTransform(scale, 0, 0, scale, canvas.width / 2, canvas.height / 2);
    ctx.lineWidth = 2 * HALF_LINE;
    ctx.lineJoin = "miter";
    ctx.miterLimit = 4;

    if (free && free.opacity > 0) {
      insetAngles(free.a0, free.a1, free.r1);
      ctx.beginPath();
      addShape(ctx, inset.a0 - QUARTER, inset.a1 - QUARTER, free.r0, free.r1, 0);
      ctx.globalAlpha = free.opacity;
      ctx.fillStyle = FREE_FILL;
      ctx.fill();
    }

    let from = 0;
    for (let i = 0; i < arcs.length; i++) {
      const a = arcs[i];
      const glows = style.glow.size > 0 && (style.glow.get(a.key) ?? 0) > 0;
      if (a.tx === 0 && a.ty === 0 && !glows) continue;
      this.piece(ctx, arcs, from, i, style);
      this.single(ctx, a, style);
      from = i + 1;
    }
    this.piece(ctx, arcs, from, arcs.length, style);
    ctx.globalAlpha = 1;
  }

  /** One arc with a fill and a stroke of its own: lifted, brightened, or both. */
  private single(ctx: CanvasRenderingContext2D, a: ArcFrame, style: PaintStyle): void {
    if (a.opacity <= 0) return;
    insetAngles(a.a0, a.a1, a.r1);
    const s = inset.a0 - QUARTER;
    const e = inset.a1 - QUARTER;
    const glow = style.glow.get(a.key) ?? 0;
    const factor = 1 + (HOVER_BRIGHTNESS - 1) * glow;
    const fill = categoryColor(a.fill, a.ring, style.dark);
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

  /** Paints arcs[from..to), none of them lifted: outline bands per ring, then the fills. */
  private piece(ctx: CanvasRenderingContext2D, arcs: readonly ArcFrame[], from: number, to: number, style: PaintStyle): void {
    if (from >= to) return;
    const byOuter = this.rings;
    byOuter.clear();
    const rings: Placed[][] = [];
    for (let i = from; i < to; i++) {
      const a = arcs[i];
      const alpha = Math.round(a.opacity * 255);
      if (alpha <= 0) continue;
      insetAngles(a.a0, a.a1, a.r1);
      let inner = byOuter.get(a.r1);
      if (!inner) byOuter.set(a.r1, (inner = new Map()));
      const key = a.r0 * 512 + alpha;
      let list = inner.get(key);
      if (!list) {
        inner.set(key, (list = []));
        rings.push(list);
      }
      list.push({ arc: a, s: inset.a0 - QUARTER, e: inset.a1 - QUARTER });
    }
    if (style.line) {
      ctx.fillStyle = style.line;
      for (const list of rings) {
        list.sort((p, q) => p.arc.a0 - q.arc.a0);
        const { r0, r1, opacity } = list[0].arc;
        ctx.globalAlpha = opacity;
        ctx.beginPath();
        // Touching arcs share one band: their outlines meet across the gap between them.
        let s = list[0].s;
        let e = list[0].e;
        let end = list[0].arc.a1;
        for (let k = 1; k < list.length; k++) {
          const p = list[k];
          if ((p.arc.a0 - end) * r1 > HALF_LINE) {
            addShape(ctx, s, e, r0, r1, HALF_LINE);
            s = p.s;
          }
          e = Math.max(e, p.e);
          end = Math.max(end, p.arc.a1);
        }
        addShape(ctx, s, e, r0, r1, HALF_LINE);
        ctx.fill();
      }
    }
    let fill = "";
    let alpha = -1;
    for (const list of rings) {
      for (const p of list) {
        const a = p.arc;
        const colour = categoryColor(a.fill, a.ring, style.dark);
        if (a.opacity !== alpha) ctx.globalAlpha = alpha = a.opacity;
        if (colour !== fill) ctx.fillStyle = fill = colour;
        ctx.beginPath();
        if (addShape(ctx, p.s, p.e, a.r0, a.r1, style.line ? -HALF_LINE : 0)) ctx.fill();
      }
    }
  }
}
