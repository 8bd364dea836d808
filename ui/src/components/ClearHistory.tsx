// The settings menu's entry that removes every kept earlier scan, after a confirmation, with a
// toast of how many were removed.
import { Eraser } from "lucide-react";
import { useState } from "react";
import type { Backend } from "../backend/types";
import type { ShowToast } from "../hooks/useToast";
import { formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { chip, primaryBtn, secondaryBtn } from "../utils/styles";
import { Modal } from "./Modal";

export interface ClearHistoryProps {
  backend: Backend;
  showToast: ShowToast;
  /** Called once the history is gone, so that a shown comparison can go too. */
  onCleared: () => void;
}

export function ClearHistory({ backend, showToast, onCleared }: ClearHistoryProps) {
  const { t, tf, tn, language } = useT();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);

  const clear = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const removed = await backend.clearHistory();
      showToast(tn("historyCleared", removed, { n: formatCount(removed, language) }), 4000);
      onCleared();
    } catch (e) {
      showToast(tf("clearHistoryFailed", { error: e instanceof Error ? e.message : String(e) }), 6000);
    } finally {
      setBusy(false);
      setAsking(false);
    }
  };

  return (
    <div>
      <button type="button" className={chip(false)} onClick={() => setAsking(true)}>
        <Eraser size={18} aria-hidden="true" />
        {t("clearHistory")}
      </button>
      {asking && (
        <Modal title={t("clearHistoryTitle")} onClose={() => setAsking(false)}>
          <p className="text-sm">{t("clearHistoryBody")}</p>
          <div className="mt-6 flex flex-wrap justify-end gap-3">
            <button type="button" className={secondaryBtn} onClick={() => setAsking(false)}>
              {t("closeBtn")}
            </button>
            <button type="button" className={primaryBtn} aria-busy={busy || undefined} disabled={busy} onClick={() => void clear()}>
              {t("clearHistoryConfirm")}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}
