// The chart's shapes: sizes from the chart's side, ring radii, and the ring segment of an arc
// (as SVG path data, and as the inset angles a drawing surface or a hit test works with).
//
// Angles run clockwise from 12 o'clock; the point at radius r and angle a is (r·sin a, −r·cos a).

export const TAU = Math.PI * 2;
export const RINGS = 4;

export interface Geometry {
  R: number;
  R0: number;
}

export function geometry(size: number): Geometry {
  const R = Math.max(40, size / 2 - 24);
  return { R, R0: 0.24 * R };
}

/** Inner and outer radius of ring `rel` (1 = the ring around the centre; may be fractional). */
export function ringRadii(rel: number, g: Geometry): [number, number] {
  const T = (g.R - g.R0) / (RINGS - 0.15);
  const inner = g.R0 + (rel - 1) * T + 2;
  const thickness = rel > 3 ? 0.85 * T : T;
  return [inner, Math.min(g.R, inner + thickness - 2)];
}

/** Where the last `insetAngles` call put the segment's ends. */
export const inset = { a0: 0, a1: 0 };

/**
 * The drawn ends of the segment between angles a0 < a1 with outer radius r1, into `inset`:
 * a full turn stays just short of closing, and each end gives up 0.6 px of arc length at the
 * outer radius (a tiny arc at most a quarter of its span), which leaves a slim gap between
 * neighbours.
 */
export function insetAngles(a0: number, a1: number, r1: number): void {
  if (a1 - a0 >= TAU - 0.0001) a1 = a0 + TAU - 0.0001;
  const pad = Math.min((a1 - a0) / 4, 0.6 / Math.max(r1, 1));
  inset.a0 = a0 + pad;
  inset.a1 = a1 - pad;
}

/** A number with exactly two decimals ("-0.00" comes out as "0.00"); several times faster than toFixed. */
function num(v: number): string {
  let n = Math.round(v * 100);
  if (n === 0 || !Number.isFinite(n)) return n === 0 ? "0.00" : v.toFixed(2);
  const neg = n < 0;
  if (neg) n = -n;
  const whole = Math.floor(n / 100);
  const frac = n - whole * 100;
  return (neg ? "-" : "") + whole + (frac < 10 ? ".0" : ".") + frac;
}

/** SVG path of the ring segment between angles a0 < a1 (clockwise from 12 o'clock) and radii r0 < r1. */
export function arcPath(a0: number, a1: number, r0: number, r1: number): string {
  insetAngles(a0, a1, r1);
  a0 = inset.a0;
  a1 = inset.a1;
  const large = a1 - a0 > Math.PI ? "1" : "0";
  const s0 = Math.sin(a0);
  const c0 = Math.cos(a0);
  const s1 = Math.sin(a1);
  const c1 = Math.cos(a1);
  const R1 = num(r1);
  const R0 = num(r0);
  return (
    "M" + num(r1 * s0) + "," + num(-r1 * c0) +
    "A" + R1 + "," + R1 + " 0 " + large + " 1 " + num(r1 * s1) + "," + num(-r1 * c1) +
    "L" + num(r0 * s1) + "," + num(-r0 * c1) +
    "A" + R0 + "," + R0 + " 0 " + large + " 0 " + num(r0 * s0) + "," + num(-r0 * c0) +
    "Z"
  );
}
