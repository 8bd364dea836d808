// The chart's centre: the hovered node with its share of the focus, or else what the screen pins
// there (the freed amount, or the focus itself), and under the focus a button that scans it again.
import { RefreshCw } from "lucide-react";
import { formatPercent } from "../utils/format";
import { useT } from "../utils/i18n";
import { focusRing } from "../utils/styles";
import { visibleName } from "../utils/visibleName";
import { CenterLabel, type CenterChange } from "./CenterLabel";
import { useHover, type HoverStore } from "./hoverStore";

export interface CenterContent {
  key: string;
  name: string;
  /** The shown folder's whole path, where it is known. */
  path?: string;
  size: number;
  sub: string;
  /** A second short line under `sub`. */
  note?: string;
  freed: number | null;
  change?: CenterChange;
}

export interface ChartCenterProps {
  hover: HoverStore;
  focusId: number;
  focusSize: number;
  /** Shown when nothing other than the focus is hovered, and always while `pinned`. */
  content: CenterContent;
  pinned: boolean;
  onNameClick: () => void;
  /** Scans the focus again; left out where that cannot be done. */
  onRefresh?: () => void;
  /** A refresh of the focus is under way. */
  refreshing?: boolean;
}

export function ChartCenter({ hover, focusId, focusSize, content, pinned, onNameClick, onRefresh, refreshing = false }: ChartCenterProps) {
  const { language, tf } = useT();
  const h = useHover(hover);
  const shown: CenterContent =
    !pinned && h && h.id !== focusId
      ? {
          key: "n" + h.id,
          name: h.name,
          size: h.size,
          sub: formatPercent(h.size / Math.max(1, focusSize), language),
          freed: null,
        }
      : content;
  const label = tf("refreshFocus", { name: visibleName(content.name) });
  return (
    <>
      <CenterLabel
        labelKey={shown.key}
        name={shown.name}
        path={shown.path}
        size={shown.size}
        sub={shown.sub}
        note={shown.note}
        freed={shown.freed}
        change={shown.change}
        onNameClick={onNameClick}
      />
      {onRefresh && shown === content && !pinned && (
        <button
          type="button"
          data-testid="center-refresh"
          aria-label={label}
          title={label}
          aria-busy={refreshing || undefined}
          aria-disabled={refreshing || undefined}
          onClick={() => {
            if (!refreshing) onRefresh();
          }}
          className={
            "pointer-events-auto mt-1 flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-[#62748e] " +
            "hover:bg-black/5 hover:text-[#0f172b] dark:text-[#90a1b9] dark:hover:bg-white/10 dark:hover:text-[#f1f5f9] " +
            '[[data-centre-level="1"]_&]:hidden [[data-centre-level="2"]_&]:hidden ' +
            focusRing
          }
        >
          <RefreshCw size={14} aria-hidden="true" className={refreshing ? "motion-safe:animate-spin" : undefined} />
        </button>
      )}
    </>
  );
}
