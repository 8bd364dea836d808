// Fits the chart's centre readout inside the hole of the rings: a small hole (a narrow window)
// keeps fewer lines, the name and the size or the size alone, and the text scales down until
// every line, and the button under them, lies inside the first ring's inner edge.
import { useLayoutEffect, useRef, type ReactNode } from "react";
import { geometry } from "../sunburst/geometry";

/** Hole radii (px) from which the readout keeps all its lines, and its name with the size. */
const ALL_LINES = 50;
const NAME_AND_SIZE = 36;
/** Room kept between the text and the ring. */
const MARGIN = 2;

/** How many of the readout's lines a hole of radius `r` keeps: 0 all, 1 the name and the size, 2 the size. */
export function centreLevel(r: number): 0 | 1 | 2 {
  if (r >= ALL_LINES) return 0;
  return r >= NAME_AND_SIZE ? 1 : 2;
}

/** The radius of the hole inside the chart whose canvas is `canvas`: the first ring's inner edge. */
function holeRadius(canvas: HTMLElement): number {
  return geometry(canvas.offsetWidth).R0 + 2;
}

/** The farthest point of the line's text from (cx, cy), as if nothing around it were scaled. */
function farthest(line: HTMLElement, cx: number, cy: number): number {
  const box = line.getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(line);
  // Where ranges cannot be measured, the line's box stands for its text.
  const ink = typeof range.getBoundingClientRect === "function" ? range.getBoundingClientRect() : box;
  if (ink.width === 0 || line.offsetWidth === 0) return 0;
  const scale = box.width / line.offsetWidth || 1;
  // A cut line's text reaches past its box; only the box shows.
  const left = Math.max(ink.left, box.left);
  const right = Math.min(ink.right, box.right);
  return Math.hypot(Math.max(cx - left, right - cx), Math.max(cy - ink.top, ink.bottom - cy)) / scale;
}

export function CenterFit({ children }: { children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    const canvas = el?.closest('[data-testid="sunburst-center"]')?.parentElement?.querySelector<HTMLElement>('canvas[role="img"]');
    if (!el || !canvas) return;
    let frame = 0;
    const fit = () => {
      frame = 0;
      const r = holeRadius(canvas);
      el.dataset.centreLevel = String(centreLevel(r));
      const c = canvas.getBoundingClientRect();
      const cx = c.left + c.width / 2;
      const cy = c.top + c.height / 2;
      let far = 0;
      for (const line of el.querySelectorAll<HTMLElement>('[data-testid="center-label"] > *, [data-testid="center-refresh"]')) {
        if (getComputedStyle(line).display !== "none") far = Math.max(far, farthest(line, cx, cy));
      }
      const k = far > 0 ? Math.min(1, (r - MARGIN) / far) : 1;
      el.style.transform = k < 1 ? `scale(${k.toFixed(3)})` : "";
    };
    const later = () => {
      if (frame === 0) frame = requestAnimationFrame(fit);
    };
    fit();
    // The readout changes with the hover, the zoom and its counting numbers; the chart with the window.
    const mo = new MutationObserver(later);
    mo.observe(el, { subtree: true, childList: true, characterData: true });
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(later);
    ro?.observe(canvas);
    ro?.observe(el);
    return () => {
      cancelAnimationFrame(frame);
      mo.disconnect();
      ro?.disconnect();
    };
  }, []);

  return (
    <div ref={ref} data-testid="center-fit" className="flex w-full flex-col items-center">
      {children}
    </div>
  );
}
