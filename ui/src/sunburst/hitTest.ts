// Which drawn arc lies under a point, from the arcs' geometry alone.

import type { ArcFrame } from "./engine";
import { TAU, inset, insetAngles } from "./geometry";

/** Half the outline's width: the painted edge of an arc reaches this far past its shape. */
const EDGE = 0.5;

/**
 * Whether the point (x, y), in chart coordinates (px from the centre, y downward), lies on the
 * arc: within its radii and, clockwise from 12 o'clock, within its inset angles, both widened
 * by half the outline. `lifted` shifts the shape by the arc's lift first.
 */
export function onArc(a: ArcFrame, x: number, y: number, lifted = true): boolean {
  if (lifted) {
    x -= a.tx;
    y -= a.ty;
  }
  const r = Math.hypot(x, y);
  if (r < a.r0 - EDGE || r > a.r1 + EDGE || r === 0) return false;
  let angle = Math.atan2(x, -y);
  if (angle < 0) angle += TAU;
  insetAngles(a.a0, a.a1, a.r1);
  const slack = EDGE / r;
  return angle >= inset.a0 - slack && angle <= inset.a1 + slack;
}

/**
 * The arc under the point: the topmost (latest in the list) whose drawn shape holds it. The arc
 * named by `held` (the one under the pointer so far) keeps the point while it lies in either its
 * lifted or its resting shape, so that the lift cannot move an arc away from a pointer resting
 * near its inner edge and back.
 */
export function arcAt(arcs: readonly ArcFrame[], x: number, y: number, held: string | null = null): ArcFrame | null {
  if (held !== null) {
    for (const a of arcs) {
      if (a.key === held) {
        if (onArc(a, x, y, true) || onArc(a, x, y, false)) return a;
        break;
      }
    }
  }
  for (let i = arcs.length - 1; i >= 0; i--) if (onArc(arcs[i], x, y)) return arcs[i];
  return null;
}
