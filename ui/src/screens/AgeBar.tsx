// The focus's bytes by age, beside the category bar: one segment per band, its size and file count
// in a card on hover or focus; a press sets the filter to the band's period.
import { useEffect, useState } from "react";
import type { AgeBandKey, Ages, Backend, FilterSpec, NodeId } from "../backend/types";
import { formatBytes, formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import type { TranslationKey } from "../utils/texts";
import { focusRing, muted } from "../utils/styles";

const BAND_LABEL: Record<AgeBandKey, TranslationKey> = {
  thisMonth: "ageThisMonth",
  thisYear: "ageThisYear",
  oneToTwoYears: "ageOneToTwoYears",
  twoToFiveYears: "ageTwoToFiveYears",
  older: "ageOlder",
};
/** New to old, light to deep in the light theme and the other way round in the dark one. */
const INKS = { light: ["#c7d2fe", "#a5b4fc", "#818cf8", "#6366f1", "#4338ca"], dark: ["#4338ca", "#4f46e5", "#6366f1", "#818cf8", "#a5b4fc"] };

/** The filter of band `i`: from its lower bound up to the next newer band's. */
export function bandSpec(ages: Ages, i: number): FilterSpec {
  const spec: FilterSpec = {};
  if (i < ages.bounds.length) spec.modifiedAfter = ages.bounds[i];
  if (i > 0) spec.modifiedBefore = ages.bounds[i - 1];
  return spec;
}

export interface AgeBarProps {
  backend: Backend;
  focusId: NodeId;
  /** Counts the changes of the tree (and of its filter): the bands are asked again. */
  version: number;
  dark: boolean;
  onBand: (spec: FilterSpec) => void;
}

export function AgeBar({ backend, focusId, version, dark, onBand }: AgeBarProps) {
  const { t, tf, language, units } = useT();
  const [ages, setAges] = useState<Ages | null>(null);
  const [shown, setShown] = useState<number | null>(null);
  useEffect(() => {
    let current = true;
    backend.ages?.(focusId).then(
      (a) => current && setAges(a),
      () => current && setAges(null),
    );
    return () => {
      current = false;
    };
  }, [backend, focusId, version]);
  if (!backend.ages || !ages) return null;
  const total = ages.bands.reduce((a, b) => a + b.bytes, 0);
  if (total <= 0) return null;
  const label = (i: number) => {
    const b = ages.bands[i];
    return tf("ageBand", { band: t(BAND_LABEL[b.band]), size: formatBytes(b.bytes, language, units), n: formatCount(b.files, language) });
  };
  return (
    <div className="relative mt-2 flex items-center gap-2 text-xs" role="group" aria-label={t("ageTitle")} data-testid="age-bar">
      <span className={muted}>{t("ageTitle")}</span>
      <div className="flex h-2 flex-1 overflow-visible rounded-full bg-[#62748e26]">
        {ages.bands.map((b, i) =>
          b.bytes > 0 ? (
            <button
              key={b.band}
              type="button"
              data-band={b.band}
              aria-label={label(i)}
              className={`h-full cursor-pointer first:rounded-l-full last:rounded-r-full ${focusRing}`}
              style={{ width: `${((b.bytes / total) * 100).toFixed(2)}%`, backgroundColor: INKS[dark ? "dark" : "light"][i] }}
              onPointerEnter={() => setShown(i)}
              onPointerLeave={() => setShown(null)}
              onFocus={() => setShown(i)}
              onBlur={() => setShown(null)}
              onClick={() => onBand(bandSpec(ages, i))}
            />
          ) : null,
        )}
      </div>
      {shown !== null && (
        <span
          data-testid="age-card"
          aria-hidden="true"
          className="pointer-events-none absolute right-0 bottom-full mb-2 rounded-xl border border-black/10 bg-white px-2 py-1 whitespace-nowrap shadow-lg dark:border-white/10 dark:bg-[#0f172b]"
        >
          {label(shown)}
        </span>
      )}
    </div>
  );
}
