// The line shown where the chart would be for a folder whose files take no room on the disk (they
// are all sparse or empty), with a button that measures by file size instead.
import { createContext, useContext } from "react";
import type { Measure } from "../backend/types";
import { useT } from "../utils/i18n";
import { muted, secondaryBtn } from "../utils/styles";

/** Switches the measure of the scans; given by the shell, which keeps the settings. */
export const MeasureSwitchContext = createContext<((measure: Measure) => void) | null>(null);

export interface SparseNoteProps {
  size: number;
  files: number;
  measure: Measure;
}

export function SparseNote({ size, files, measure }: SparseNoteProps) {
  const { t } = useT();
  const switchMeasure = useContext(MeasureSwitchContext);
  if (measure !== "disk" || size !== 0 || files === 0) return null;
  return (
    <div
      role="note"
      data-testid="sparse-note"
      className="pointer-events-none absolute inset-x-0 bottom-8 flex flex-col items-center gap-3 px-6 text-center"
    >
      <p className={`text-sm ${muted}`}>{t("sparseNote")}</p>
      {switchMeasure && (
        <button type="button" className={`${secondaryBtn} pointer-events-auto`} onClick={() => switchMeasure("apparent")}>
          {t("sparseShowApparent")}
        </button>
      )}
    </div>
  );
}
