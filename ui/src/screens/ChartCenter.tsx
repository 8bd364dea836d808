// The chart's centre: the hovered node with its share of the focus, or else what the screen pins
// there (the freed amount, or the focus itself).
import { formatPercent } from "../utils/format";
import { useT } from "../utils/i18n";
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
}

export function ChartCenter({ hover, focusId, focusSize, content, pinned, onNameClick }: ChartCenterProps) {
  const { language } = useT();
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
  return (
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
  );
}
