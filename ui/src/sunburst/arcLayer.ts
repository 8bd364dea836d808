// Writes one frame of arcs into the chart's SVG: one path element per arc key, created,
// changed and removed directly, so no component re-renders while the chart moves.

import { categoryColor } from "../utils/categories";
import type { ArcFill, ArcFrame } from "./engine";

const SVG_NS = "http://www.w3.org/2000/svg";
export const ARC_KEY_ATTR = "data-key";

interface ArcElement {
  el: SVGPathElement;
  d: string;
  /** Last written offset and opacity, as rounded integers (hundredths of a px, thousandths). */
  tx: number;
  ty: number;
  opacity: number;
  /** The colour written last and the category, shade ring and theme it was chosen for. */
  fill: string;
  category: ArcFill | "";
  ring: number;
  dark: boolean;
  frame: number;
}

const fixed2 = (hundredths: number) => (hundredths / 100).toFixed(2);

export class ArcLayer {
  private readonly arcs = new Map<string, ArcElement>();
  private frameNo = 0;
  private freeD = "";
  private freeOpacity = "";

  constructor(
    private readonly layer: SVGGElement,
    private readonly free: SVGPathElement,
  ) {}

  /** The element drawn for an arc key, if any. */
  element(key: string): SVGPathElement | undefined {
    return this.arcs.get(key)?.el;
  }

  get size(): number {
    return this.arcs.size;
  }

  apply(frame: readonly ArcFrame[], free: { d: string; opacity: number } | null, dark: boolean): void {
    const no = ++this.frameNo;
    const doc = this.layer.ownerDocument;
    // Arcs new in this frame go on top together, in list order, with one insertion.
    let added: DocumentFragment | null = null;
    for (const a of frame) {
      let rec = this.arcs.get(a.key);
      if (!rec) {
        const el = doc.createElementNS(SVG_NS, "path") as SVGPathElement;
        el.setAttribute(ARC_KEY_ATTR, a.key);
        el.setAttribute("class", a.fill === "rest" ? "tr-seg tr-rest" : "tr-seg");
        if (!added) added = doc.createDocumentFragment();
        added.appendChild(el);
        rec = { el, d: "", tx: NaN, ty: NaN, opacity: NaN, fill: "", category: "", ring: 0, dark, frame: no };
        this.arcs.set(a.key, rec);
      }
      rec.frame = no;
      // Attributes are written only when they change: every write makes the browser restyle,
      // lay out and repaint the element, which costs far more than the comparison.
      if (rec.d !== a.d) {
        rec.d = a.d;
        rec.el.setAttribute("d", a.d);
      }
      const tx = Math.round(a.tx * 100) || 0;
      const ty = Math.round(a.ty * 100) || 0;
      if (rec.tx !== tx || rec.ty !== ty) {
        rec.tx = tx;
        rec.ty = ty;
        rec.el.setAttribute("transform", "translate(" + fixed2(tx) + "," + fixed2(ty) + ")");
      }
      if (rec.category !== a.fill || rec.ring !== a.ring || rec.dark !== dark) {
        rec.category = a.fill;
        rec.ring = a.ring;
        rec.dark = dark;
        const fill = categoryColor(a.fill, a.ring, dark);
        if (rec.fill !== fill) {
          rec.fill = fill;
          rec.el.setAttribute("fill", fill);
        }
      }
      const opacity = Math.round(a.opacity * 1000);
      if (rec.opacity !== opacity) {
        rec.opacity = opacity;
        rec.el.setAttribute("opacity", (opacity / 1000).toFixed(3));
      }
    }
    for (const [key, rec] of this.arcs) {
      if (rec.frame !== no) {
        rec.el.remove();
        this.arcs.delete(key);
      }
    }
    if (added) this.layer.appendChild(added);
    const d = free ? free.d : "";
    const opacity = free ? String(free.opacity) : "0";
    if (d !== this.freeD) {
      this.freeD = d;
      this.free.setAttribute("d", d);
    }
    if (opacity !== this.freeOpacity) {
      this.freeOpacity = opacity;
      this.free.setAttribute("opacity", opacity);
    }
  }
}
