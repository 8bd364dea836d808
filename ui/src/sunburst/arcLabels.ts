// Names on the largest arcs of the chart: each label sits outside the rings, joined to its
// arc's middle by a leader line, and no two labels overlap. Placement is a pure function of the
// drawn arcs, so it runs every frame and the labels move with the chart.

import type { ArcFrame } from "./engine";
import type { Geometry } from "./geometry";
import { visibleName } from "../utils/visibleName";

/** Most labels at once. */
export const MAX_LABELS = 8;
/** Narrowest arc (radians) that gets a label. */
export const MIN_LABEL_SPAN = 0.2;
/** Faintest arc that gets a label. */
const MIN_OPACITY = 0.5;
/** Candidates tried per frame: the largest arcs, widest first. */
const TRIES = 24;
/** Leader: out to this far past the rings, then sideways by `RUN`, then a gap before the text. */
const ELBOW = 12;
const RUN = 10;
const GAP = 4;
export const LABEL_HEIGHT = 16;
/** Narrowest text worth showing, in px. */
const MIN_TEXT = 36;
/** Clearance between labels, and from the rings and the edges of the box. */
const PAD = 2;

export interface PlacedLabel {
  key: string;
  text: string;
  opacity: number;
  /** Leader line: from the arc (ax, ay) out to the elbow (ex, ey), then to (lx, ey). */
  ax: number;
  ay: number;
  ex: number;
  ey: number;
  lx: number;
  /** The text's box: left edge, top, width, height (chart coordinates, y downward). */
  x: number;
  y: number;
  w: number;
  h: number;
  /** Which way the text runs from the leader. */
  side: "left" | "right";
}

export interface LabelArea {
  /** Half the width and height of the area labels may use, centred on the chart. */
  halfWidth: number;
  halfHeight: number;
}

/** Width of a text in px, and a text shortened (ending in "…") to fit a width, or "" if none does. */
export interface TextFit {
  width(text: string): number;
  fit(text: string, max: number): string;
}

const overlaps = (a: PlacedLabel, b: PlacedLabel) =>
  a.x < b.x + b.w + PAD && b.x < a.x + a.w + PAD && a.y < b.y + b.h + PAD && b.y < a.y + a.h + PAD;

/** Distance from the centre to the nearest point of the box. */
function nearest(x: number, y: number, w: number, h: number): number {
  const dx = x > 0 ? x : x + w < 0 ? -(x + w) : 0;
  const dy = y > 0 ? y : y + h < 0 ? -(y + h) : 0;
  return Math.hypot(dx, dy);
}

/**
 * Labels for the widest named arcs of a frame, widest first: at most `MAX_LABELS`, each inside
 * the area, outside the rings, and clear of the others. `name` gives an arc's text, or null
 * for an arc that is not to be named (a rest block).
 */
export function placeLabels(
  arcs: readonly ArcFrame[],
  name: (key: string) => string | null,
  g: Geometry,
  area: LabelArea,
  text: TextFit,
): PlacedLabel[] {
  // The widest arcs, kept sorted in a short list: one pass, no sort of the whole frame.
  const wide: ArcFrame[] = [];
  for (const a of arcs) {
    const span = a.a1 - a.a0;
    if (span < MIN_LABEL_SPAN || a.opacity < MIN_OPACITY || a.fill === "rest") continue;
    if (wide.length === TRIES && span <= wide[TRIES - 1].a1 - wide[TRIES - 1].a0) continue;
    let i = wide.length < TRIES ? wide.length : TRIES - 1;
    wide[i] = a;
    while (i > 0 && wide[i - 1].a1 - wide[i - 1].a0 < span) {
      wide[i] = wide[i - 1];
      wide[--i] = a;
    }
  }

  const placed: PlacedLabel[] = [];
  const out = g.R + ELBOW;
  for (const a of wide) {
    if (placed.length >= MAX_LABELS) break;
    const own = name(a.key);
    if (!own) continue;
    // Drawn as plain text: a name's hidden characters are written out as marks.
    const full = visibleName(own);
    const mid = (a.a0 + a.a1) / 2;
    const sin = Math.sin(mid);
    const cos = Math.cos(mid);
    const ra = (a.r0 + a.r1) / 2;
    const side = sin >= 0 ? "right" : "left";
    const ex = out * sin;
    const ey = -out * cos;
    const lx = ex + (side === "right" ? RUN : -RUN);
    const start = lx + (side === "right" ? GAP : -GAP);
    const room = side === "right" ? area.halfWidth - PAD - start : start - (-area.halfWidth + PAD);
    if (room < MIN_TEXT) continue;
    const y = ey - LABEL_HEIGHT / 2;
    if (y < -area.halfHeight + PAD || y + LABEL_HEIGHT > area.halfHeight - PAD) continue;
    const shown = text.width(full) <= room ? full : text.fit(full, room);
    if (!shown) continue;
    const w = Math.min(room, text.width(shown));
    const x = side === "right" ? start : start - w;
    if (nearest(x, y, w, LABEL_HEIGHT) < g.R + PAD) continue;
    const label: PlacedLabel = {
      key: a.key, text: shown, opacity: a.opacity,
      ax: a.tx + ra * sin, ay: a.ty - ra * cos, ex, ey, lx, x, y, w, h: LABEL_HEIGHT, side,
    };
    if (placed.some((p) => overlaps(p, label))) continue;
    placed.push(label);
  }
  return placed;
}
