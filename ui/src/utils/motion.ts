// Motion tokens shared by the screens and the chart.
import type { Transition } from "motion/react";

export const ease = {
  /** cubic-bezier(0.22, 1, 0.36, 1) */
  out: [0.22, 1, 0.36, 1] as [number, number, number, number],
  /** The default fade curve, cubic-bezier(0.25, 0.1, 0.35, 1). */
  fade: [0.25, 0.1, 0.35, 1] as [number, number, number, number],
};

/** Seconds between the entrances of neighbouring cards and list rows. */
export const stagger = { cards: 0.06, rows: 0.03 };

export const snappy = { type: "spring", stiffness: 420, damping: 32 } as const satisfies Transition;
export const gentle = { type: "spring", stiffness: 170, damping: 26 } as const satisfies Transition;

/** Where nothing else is said: a 0.3 s fade, a 500/25 movement, a 550/30 scaling. */
export const defaultFade = { duration: 0.3, ease: ease.fade } as const satisfies Transition;
export const defaultMove = { type: "spring", stiffness: 500, damping: 25 } as const satisfies Transition;
export const defaultScale = { type: "spring", stiffness: 550, damping: 30 } as const satisfies Transition;

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

/** Whether the system asks for reduced motion right now. */
export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function"
      ? window.matchMedia(REDUCED_MOTION).matches
      : false;
  } catch {
    return false;
  }
}

/**
 * Whether the page is painted without compositing: the desktop window marks the root so where the
 * machine has no GPU (the mark that also gives the frosted surfaces opaque fills). Painted that
 * way, every element that moves is painted again on each frame, so a list's fifty rows sliding in
 * cost more per frame than the chart's zoom beside them.
 */
export function paintsFlat(): boolean {
  return typeof document !== "undefined" && document.documentElement.classList.contains("no-backdrop");
}
