import { memo } from "react";
import { motion, useReducedMotion } from "motion/react";
import { CATEGORY_ORDER, categoryColor } from "../utils/categories";
import { gentle } from "../utils/motion";

const TRACK_R = 46;
const TRACK_C = 2 * Math.PI * TRACK_R;

/** The scan screen's drawing: pulsing category rings, the progress track and the radar sweep. */
export function ScanRings({ dark, share, showProgress }: { dark: boolean; share: number; showProgress: boolean }) {
  const reduce = useReducedMotion() ?? false;
  return (
    <svg viewBox="-50 -50 100 100" className="absolute inset-0 size-full overflow-visible" aria-hidden="true">
      <defs>
        <linearGradient id="tr-radar-gradient" x1="0" y1="0" x2="1" y2="0">
          <stop offset="0" stopColor="#818cf8" stopOpacity="0" />
          <stop offset="1" stopColor="#a5b4fc" stopOpacity="1" />
        </linearGradient>
      </defs>
      <CategoryRings dark={dark} reduce={reduce} />
      <circle r={TRACK_R} fill="none" stroke="#62748e26" strokeWidth={1.5} />
      {showProgress && (
        <g transform="rotate(-90)">
          <motion.circle
            data-testid="scan-progress-circle"
            r={TRACK_R}
            fill="none"
            stroke="#7c86ff"
            strokeWidth={1.5}
            strokeLinecap="round"
            strokeDasharray={TRACK_C}
            initial={{ strokeDashoffset: TRACK_C }}
            animate={{ strokeDashoffset: TRACK_C * (1 - share) }}
            transition={gentle}
            // A dash of length 0 would still show its round caps as a dot.
            style={{ opacity: share > 0 ? 1 : 0 }}
          />
        </g>
      )}
      {!reduce && (
        <g className="tr-radar">
          <path
            d="M -31.18 -37.15 A 48.5 48.5 0 0 1 0 -48.5"
            fill="none"
            stroke="url(#tr-radar-gradient)"
            strokeWidth={1.6}
            strokeLinecap="round"
          />
        </g>
      )}
    </svg>
  );
}

/** The six pulsing, turning category rings; they only change with the theme, not with progress. */
const CategoryRings = memo(function CategoryRings({ dark, reduce }: { dark: boolean; reduce: boolean }) {
  return (
    <>
      {CATEGORY_ORDER.map((category, i) => {
        const r = 21 + 4 * i;
        const c = 2 * Math.PI * r;
        const turn = i % 2 === 0 ? 360 : -360;
        return (
          <motion.circle
            key={category}
            r={r}
            fill="none"
            strokeWidth={3}
            stroke={categoryColor(category, 1, dark)}
            strokeDasharray={`${c / 5} ${c / 9}`}
            initial={{ opacity: 0, rotate: 40 * i }}
            animate={{ opacity: [0.15, 0.6, 0.15], rotate: reduce ? 40 * i : 40 * i + turn }}
            transition={{
              opacity: { duration: 2.4, ease: "easeInOut", repeat: Infinity, delay: 0.18 * i },
              rotate: { duration: 18 + 4 * i, ease: "linear", repeat: Infinity },
            }}
          />
        );
      })}
    </>
  );
});
