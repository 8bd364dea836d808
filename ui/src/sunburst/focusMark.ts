// The keyboard focus on an arc: a double outline, a wide line in the text colour under a thin
// one in the page colour, so that it shows on every arc colour in either theme.
import { QUARTER, addRing } from "./arcCanvas";
import type { ArcFrame } from "./frameTypes";
import { inset, insetAngles } from "./geometry";

/** Widths of the mark's outer line (text colour) and inner line (page colour), in px. */
export const FOCUS_INK = 4;
export const FOCUS_GAP = 1.5;

export function paintFocusMark(ctx: CanvasRenderingContext2D, a: ArcFrame, ink: string, line: string): void {
  insetAngles(a.a0, a.a1, a.r1);
  const s = inset.a0 - QUARTER;
  const e = inset.a1 - QUARTER;
  ctx.globalAlpha = 1;
  ctx.lineJoin = "round";
  for (const [colour, width] of [[ink, FOCUS_INK], [line || ink, FOCUS_GAP]] as const) {
    ctx.beginPath();
    if (!addRing(ctx, s, e, a.r0, a.r1, 0, a.tx, a.ty)) break;
    ctx.lineWidth = width;
    ctx.strokeStyle = colour;
    ctx.stroke();
  }
  ctx.lineJoin = "miter";
}
