// Paints the arc labels onto a canvas laid over the chart's whole box, and measures their texts
// in the page's font (cached: a frame measures only names it has not met before).

import { LABEL_HEIGHT, type PlacedLabel, type TextFit } from "./arcLabels";

export interface LabelStyle {
  /** Text colour, and the leader lines' colour (drawn at half strength). */
  colour: string;
  /** CSS font shorthand. */
  font: string;
}

const ELLIPSIS = "…";

function same(a: readonly PlacedLabel[], b: readonly PlacedLabel[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const p = a[i];
    const q = b[i];
    if (p.key !== q.key || p.text !== q.text || p.opacity !== q.opacity || p.ax !== q.ax || p.ay !== q.ay || p.x !== q.x || p.y !== q.y) {
      return false;
    }
  }
  return true;
}

export class LabelCanvas implements TextFit {
  private readonly ctx: CanvasRenderingContext2D | null;
  private boxW = 0;
  private boxH = 0;
  private dpr = 0;
  private font = "";
  private readonly widths = new Map<string, number>();
  private readonly fitted = new Map<string, string>();
  /** Whether the last paint left anything to clear. */
  private dirty = true;
  /** What the canvas shows now, and in which style: a frame that would paint the same skips. */
  private shown: readonly PlacedLabel[] = [];
  private shownStyle = "";

  constructor(private readonly canvas: HTMLCanvasElement) {
    this.ctx = canvas.getContext("2d");
  }

  /** Sizes the backing store for a box of `width` × `height` CSS px. */
  resize(width: number, height: number, dpr: number): void {
    if (width === this.boxW && height === this.boxH && dpr === this.dpr) return;
    this.boxW = width;
    this.boxH = height;
    this.dpr = dpr;
    this.canvas.width = Math.max(1, Math.round(width * dpr));
    this.canvas.height = Math.max(1, Math.round(height * dpr));
    this.dirty = true;
    this.shownStyle = "";
  }

  /** Texts are measured in `font` from now on. */
  setFont(font: string): void {
    if (font === this.font) return;
    this.font = font;
    this.widths.clear();
    this.fitted.clear();
  }

  /** Forgets measured widths (the font's faces have loaded). */
  forget(): void {
    this.widths.clear();
    this.fitted.clear();
    this.shownStyle = "";
  }

  width(text: string): number {
    let w = this.widths.get(text);
    if (w === undefined) {
      const ctx = this.ctx;
      if (ctx) ctx.font = this.font;
      w = ctx ? ctx.measureText(text).width : text.length * 7;
      if (this.widths.size > 2000) this.widths.clear();
      this.widths.set(text, w);
    }
    return w;
  }

  fit(text: string, max: number): string {
    // Rooms differ by fractions of a px from frame to frame: fit to whole px, and remember.
    max = Math.floor(max);
    const key = max + "|" + text;
    let fitted = this.fitted.get(key);
    if (fitted === undefined) {
      fitted = this.shorten(text, max);
      if (this.fitted.size > 2000) this.fitted.clear();
      this.fitted.set(key, fitted);
    }
    return fitted;
  }

  private shorten(text: string, max: number): string {
    const chars = Array.from(text);
    // Bisect the longest head that fits with the ellipsis.
    let lo = 0;
    let hi = chars.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.width(chars.slice(0, mid).join("").trimEnd() + ELLIPSIS) <= max) lo = mid;
      else hi = mid - 1;
    }
    return lo < 2 ? "" : chars.slice(0, lo).join("").trimEnd() + ELLIPSIS;
  }

  paint(labels: readonly PlacedLabel[], style: LabelStyle): void {
    const ctx = this.ctx;
    if (!ctx) return;
    if (!this.dirty && labels.length === 0) return;
    const styleKey = style.colour + "|" + style.font;
    if (this.dirty && styleKey === this.shownStyle && same(labels, this.shown)) return;
    this.shown = labels;
    this.shownStyle = styleKey;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    this.dirty = labels.length > 0;
    if (!this.dirty) return;
    const scale = this.dpr;
    ctx.setTransform(scale, 0, 0, scale, (this.boxW / 2) * scale, (this.boxH / 2) * scale);
    ctx.lineWidth = 1;
    ctx.strokeStyle = style.colour;
    ctx.fillStyle = style.colour;
    ctx.font = style.font;
    ctx.textBaseline = "middle";
    for (const l of labels) {
      ctx.globalAlpha = 0.5 * l.opacity;
      ctx.beginPath();
      ctx.moveTo(l.ax, l.ay);
      ctx.lineTo(l.ex, l.ey);
      ctx.lineTo(l.lx, l.ey);
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(l.ax, l.ay, 1.5, 0, Math.PI * 2);
      ctx.fill();
      ctx.globalAlpha = l.opacity;
      ctx.textAlign = "left";
      ctx.fillText(l.text, l.x, l.y + LABEL_HEIGHT / 2);
    }
    ctx.globalAlpha = 1;
  }
}
