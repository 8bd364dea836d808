import { motion } from "motion/react";
import { ease } from "../utils/motion";

const R = 42;
const CIRCUMFERENCE = 2 * Math.PI * R;

/** Ring colour by how full the drive is. */
export function usageColor(share: number): string {
  if (share > 0.9) return "#ff2056";
  if (share > 0.75) return "#fe9a00";
  return "#615fff";
}

/** A drive's used share as a ring that fills clockwise from 12 o'clock. */
export function UsageRing({ share }: { share: number }) {
  const used = Number.isFinite(share) ? Math.min(1, Math.max(0, share)) : 0;
  return (
    <svg viewBox="0 0 100 100" className="size-full -rotate-90" aria-hidden="true">
      <circle cx="50" cy="50" r={R} fill="none" stroke="#62748e26" strokeWidth="11" />
      <motion.circle
        data-testid="usage-value"
        cx="50"
        cy="50"
        r={R}
        fill="none"
        stroke={usageColor(used)}
        strokeWidth="11"
        strokeLinecap="round"
        strokeDasharray={CIRCUMFERENCE}
        initial={{ strokeDashoffset: CIRCUMFERENCE }}
        animate={{ strokeDashoffset: CIRCUMFERENCE * (1 - used) }}
        transition={{ duration: 0.9, ease: ease.out, delay: 0.15 }}
        style={used === 0 ? { opacity: 0 } : undefined}
      />
    </svg>
  );
}
