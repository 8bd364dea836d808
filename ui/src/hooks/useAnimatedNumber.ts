import { useEffect, useRef, useState } from "react";
import { prefersReducedMotion } from "../utils/motion";

/** A number that counts toward its target with an ease-out cubic instead of jumping. */
export function useAnimatedNumber(value: number, duration = 600, start?: number): number {
  const [shown, setShown] = useState(start ?? value);
  const shownRef = useRef(shown);
  shownRef.current = shown;

  useEffect(() => {
    if (prefersReducedMotion() || duration <= 0) {
      setShown(value);
      return;
    }
    const from = shownRef.current;
    if (from === value) return;
    let frame = 0;
    let t0: number | undefined;
    const step = (now: number) => {
      t0 ??= now;
      const p = Math.min(1, (now - t0) / duration);
      const e = 1 - (1 - p) ** 3;
      const next = from + (value - from) * e;
      shownRef.current = next;
      setShown(next);
      if (p < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value, duration]);

  return shown;
}
