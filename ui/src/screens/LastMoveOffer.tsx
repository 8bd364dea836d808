// "Put back the last move": what the last move to the trash took, with a button that puts it back,
// for as long as it can be put back.
import { RotateCcw } from "lucide-react";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import { secondaryBtn, muted } from "../utils/styles";
import { visibleName } from "../utils/visibleName";
import { useLastMove } from "./useLastMove";

export function LastMoveOffer() {
  const { t, tn, language, units } = useT();
  const offer = useLastMove();
  if (!offer?.move) return null;
  const { move, putBack, busy } = offer;
  const first = move.names[0] ?? "";
  const what = tn("lastMoveWhat", move.items, { n: move.items, size: formatBytes(move.bytes, language, units), name: visibleName(first) });
  return (
    <section
      data-testid="last-move"
      aria-label={t("lastMoveTitle")}
      className="flex flex-wrap items-center gap-x-3 gap-y-2 rounded-2xl bg-[#0000000d] px-3 py-2 dark:bg-[#1d293dcc]"
    >
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="text-sm font-semibold">{t("lastMoveTitle")}</span>
        <span className={`truncate text-xs ${muted}`} title={what}>
          {what}
        </span>
      </div>
      <button
        type="button"
        className={secondaryBtn}
        aria-busy={busy || undefined}
        disabled={busy}
        aria-label={`${t("lastMoveTitle")}: ${what}`}
        onClick={putBack}
      >
        <RotateCcw size={16} aria-hidden="true" />
        {t("lastMovePutBack")}
      </button>
    </section>
  );
}
