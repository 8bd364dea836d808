// The results' line under the chart about what the scan left out: how many entries and their size
// as listed, with a hover card (also on keyboard focus) naming the rules that left them out.
import { useId, useState } from "react";
import type { ScanExcluded } from "../backend/types";
import { formatBytes, formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { focusRing, muted, surface } from "../utils/styles";

export function ExcludedLine({ excluded }: { excluded?: ScanExcluded }) {
  const { t, tf, language, units } = useT();
  const cardId = useId();
  const [open, setOpen] = useState(false);
  if (!excluded || (excluded.entries === 0 && excluded.patterns.length === 0 && !excluded.caches)) return null;
  const rules = [...excluded.patterns, ...(excluded.caches ? [t("excludedCachesRule")] : [])];
  return (
    <div className="pointer-events-none absolute inset-x-0 bottom-6 flex justify-center">
      <span
        tabIndex={0}
        data-testid="excluded-line"
        aria-describedby={open ? cardId : undefined}
        className={`pointer-events-auto relative cursor-default rounded-lg px-2 text-xs ${muted} ${focusRing}`}
        onMouseEnter={() => setOpen(true)}
        onMouseLeave={() => setOpen(false)}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
      >
        {tf("excludedLine", { n: formatCount(excluded.entries, language), size: formatBytes(excluded.bytes, language, units) })}
        {open && (
          <span
            id={cardId}
            role="tooltip"
            className={`${surface} absolute bottom-full left-1/2 z-10 mb-2 flex w-max max-w-[min(80vw,360px)] -translate-x-1/2 flex-col gap-1 p-3 text-left text-xs shadow-lg`}
          >
            {rules.length > 0 ? (
              <>
                <span className="font-semibold">{t("excludedPatterns")}</span>
                {rules.map((rule) => (
                  <code key={rule} className="truncate">
                    {rule}
                  </code>
                ))}
              </>
            ) : (
              <span>{t("excludedFromFile")}</span>
            )}
          </span>
        )}
      </span>
    </div>
  );
}
