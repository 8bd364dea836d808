import type { ReactNode } from "react";
import { MotionConfig } from "motion/react";

/** With reduced motion, movements jump to their end; opacity and colours still animate. */
export function MotionRoot({ children }: { children: ReactNode }) {
  return <MotionConfig reducedMotion="user">{children}</MotionConfig>;
}
