// The update history; a separately loaded part of the page.
import { Modal } from "./Modal";
import { useT } from "../utils/i18n";
import { UPDATE_HISTORY } from "../utils/updates";
import { APP_VERSION } from "../utils/version";

export function UpdatesModal({ onClose }: { onClose: () => void }) {
  const { t, tf, language } = useT();
  return (
    <Modal title={t("updateHistoryTitle")} onClose={onClose}>
      <ol className="flex max-h-[60vh] flex-col gap-5 overflow-y-auto">
        {UPDATE_HISTORY.map((entry) => (
          <li key={entry.versie}>
            <h3 className="flex flex-wrap items-center gap-2 font-semibold">
              {tf("updateHistoryVersion", { version: entry.versie })}
              {entry.versie === APP_VERSION && (
                <span className="whitespace-nowrap rounded-xl bg-[#0f172b] px-2 py-0.5 text-xs text-[#f8fafc] dark:bg-[#f1f5f9] dark:text-[#0f172b]">
                  {t("updateHistoryCurrent")}
                </span>
              )}
            </h3>
            <ul className="mt-1.5 flex list-disc flex-col gap-1 pl-5 text-sm/snug">
              {entry[language].map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          </li>
        ))}
      </ol>
    </Modal>
  );
}

export default UpdatesModal;
