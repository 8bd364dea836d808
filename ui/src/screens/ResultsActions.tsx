// The results screen's buttons in the top bar: export, scan again, and the basket's button.
import { FileDown, RotateCw } from "lucide-react";
import type { RefObject } from "react";
import { useT } from "../utils/i18n";
import { iconBtn } from "../utils/styles";
import { CleanupButton } from "./CleanupButton";

export interface ResultsActionsProps {
  onExport: () => void;
  onRescan: () => void;
  /** Absent for a saved scan, which has no basket. */
  basket?: { count: number; onOpen: () => void; button: RefObject<HTMLSpanElement | null> };
}

export function ResultsActions({ onExport, onRescan, basket }: ResultsActionsProps) {
  const { t } = useT();
  return (
    <>
      <button type="button" className={iconBtn} aria-label={t("exportScan")} title={t("exportScan")} onClick={onExport}>
        <FileDown size={20} aria-hidden="true" />
      </button>
      <button type="button" className={iconBtn} aria-label={t("rescan")} title={t("rescan")} onClick={onRescan}>
        <RotateCw size={20} aria-hidden="true" />
      </button>
      {basket && (
        <span ref={basket.button} className="contents">
          <CleanupButton count={basket.count} onClick={basket.onOpen} />
        </span>
      )}
    </>
  );
}
