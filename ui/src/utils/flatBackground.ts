// The page's backdrop where the page is painted without compositing (see `paintsFlat`): the
// root's four radial gradients, drawn once onto a canvas fixed behind the page instead of by the
// stylesheet. Painted that way, every frame of the chart's zoom repaints what lies under the
// chart, and four translucent gradients cost more per pixel than the chart itself; a bitmap
// costs a copy. Drawn again when the window's size, the theme or the background changes.

/** Where each gradient of the stylesheet's backdrop lies, and where it has faded out. */
const MESH = [
  { x: 0.1, y: 0.15, fade: 0.55 },
  { x: 0.85, y: 0.2, fade: 0.5 },
  { x: 0.5, y: 0.85, fade: 0.55 },
  { x: 0.2, y: 0.85, fade: 0.5 },
] as const;

/** "#rrggbb" or "#rrggbbaa" as [r, g, b, a] with a in 0..1; null for anything else. */
export function parseHex(text: string): [number, number, number, number] | null {
  const m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(text.trim());
  if (!m) return null;
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255, m[2] ? parseInt(m[2], 16) / 255 : 1];
}

/**
 * The radii of a CSS `ellipse farthest-corner` gradient centred at (cx, cy) in a w × h box: the
 * ellipse through the farthest corner with the aspect ratio of the `farthest-side` one. That
 * corner lies one farthest side away in each direction, so the radii are those sides times √2.
 */
export function farthestCornerEllipse(cx: number, cy: number, w: number, h: number): [number, number] {
  return [Math.SQRT2 * Math.max(1e-6, cx, w - cx), Math.SQRT2 * Math.max(1e-6, cy, h - cy)];
}

/** Paints the backdrop of a w × h CSS px viewport onto `ctx` (already scaled to CSS px). */
export function paintMesh(ctx: CanvasRenderingContext2D, w: number, h: number, base: string, mesh: readonly string[]): void {
  ctx.fillStyle = base;
  ctx.fillRect(0, 0, w, h);
  // The stylesheet's first gradient lies on top: painted last.
  for (let i = MESH.length - 1; i >= 0; i--) {
    const spot = MESH[i];
    const colour = parseHex(mesh[i] ?? "");
    if (!colour) continue;
    const [r, g, b, a] = colour;
    const cx = spot.x * w;
    const cy = spot.y * h;
    const [rx, ry] = farthestCornerEllipse(cx, cy, w, h);
    ctx.save();
    // A circle of radius ry stretched to the ellipse.
    ctx.transform(rx / ry, 0, 0, 1, cx, cy);
    const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, ry);
    gradient.addColorStop(0, `rgba(${r},${g},${b},${a})`);
    // Towards the same colour unseen, not towards transparent black: the stylesheet's gradients
    // mix in premultiplied colour, where "transparent" takes no part of its black.
    gradient.addColorStop(spot.fade, `rgba(${r},${g},${b},0)`);
    ctx.fillStyle = gradient;
    ctx.fillRect(-cx * (ry / rx), -cy, w * (ry / rx), h);
    ctx.restore();
  }
}

/** Puts the drawn backdrop behind the page and keeps it current; returns the undo. */
export function installFlatBackground(): () => void {
  const root = document.documentElement;
  const canvas = document.createElement("canvas");
  canvas.setAttribute("aria-hidden", "true");
  canvas.dataset.testid = "flat-background";
  canvas.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;z-index:-1;pointer-events:none";
  document.body.prepend(canvas);
  let drawn = "";
  const draw = () => {
    const style = getComputedStyle(root);
    const base = style.getPropertyValue("--bg-base").trim() || style.backgroundColor;
    const mesh = [1, 2, 3, 4].map((i) => style.getPropertyValue(`--mesh-${i}`).trim());
    const w = window.innerWidth;
    const h = window.innerHeight;
    const dpr = window.devicePixelRatio || 1;
    const key = [w, h, dpr, base, ...mesh].join(" ");
    if (key === drawn) return;
    drawn = key;
    canvas.width = Math.max(1, Math.round(w * dpr));
    canvas.height = Math.max(1, Math.round(h * dpr));
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    paintMesh(ctx, w, h, base, mesh);
  };
  draw();
  let pending = 0;
  const later = () => {
    cancelAnimationFrame(pending);
    pending = requestAnimationFrame(draw);
  };
  window.addEventListener("resize", later);
  const marks = new MutationObserver(later);
  marks.observe(root, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });
  return () => {
    cancelAnimationFrame(pending);
    window.removeEventListener("resize", later);
    marks.disconnect();
    canvas.remove();
  };
}
