// A read-out of what the chart drew last, for the page's tests: the canvas holds no elements
// to query. It exists in development builds, and in others only where a test has set
// `window.__tallyrootTest` before the chart appears.

import { categoryColor } from "../utils/categories";
import type { PlacedLabel } from "./arcLabels";
import type { ArcFill, ArcFrame, FreeArc } from "./engine";

export interface DrawnSegment {
  /** Angles before the insets, clockwise from 12 o'clock, in radians; radii in px. */
  a0: number;
  a1: number;
  r0: number;
  r1: number;
  opacity: number;
}

export interface DrawnArc extends DrawnSegment {
  key: string;
  fill: ArcFill;
  ring: number;
  /** The fill colour, before any hover brightening. */
  colour: string;
  tx: number;
  ty: number;
}

export interface ChartProbe {
  /** True when no frame is pending: the chart is at rest. */
  idle: boolean;
  /** Side of the chart in CSS px, and the device pixel ratio of its canvas. */
  size: number;
  dpr: number;
  arcs: DrawnArc[];
  free: DrawnSegment | null;
  /** The names on the chart: text and box, in chart coordinates (px from the centre, y downward). */
  labels: { key: string; text: string; x: number; y: number; w: number; h: number }[];
}

declare global {
  interface Window {
    __tallyrootArcs?: () => ChartProbe;
    __tallyrootTest?: boolean;
  }
}

/** Publishes `read` as `window.__tallyrootArcs` where that is allowed; returns the undo. */
export function installProbe(read: () => ChartProbe): () => void {
  if (typeof window === "undefined" || !(import.meta.env.DEV || window.__tallyrootTest === true)) return () => {};
  window.__tallyrootArcs = read;
  return () => {
    if (window.__tallyrootArcs === read) delete window.__tallyrootArcs;
  };
}

/** What the chart drew last, as the probe reads it. */
export interface DrawnFrame {
  arcs: readonly ArcFrame[];
  free: FreeArc | null;
  dpr: number;
  labels: readonly PlacedLabel[];
}

export function chartProbe(drawn: DrawnFrame, idle: boolean, size: number, dark: boolean): ChartProbe {
  return {
    idle,
    size,
    dpr: drawn.dpr,
    arcs: drawn.arcs.map((a) => ({
      key: a.key, fill: a.fill, ring: a.ring, colour: categoryColor(a.fill, a.ring, dark),
      a0: a.a0, a1: a.a1, r0: a.r0, r1: a.r1, tx: a.tx, ty: a.ty, opacity: a.opacity,
    })),
    free: drawn.free && { ...drawn.free },
    labels: drawn.labels.map((l) => ({ key: l.key, text: l.text, x: l.x, y: l.y, w: l.w, h: l.h })),
  };
}
