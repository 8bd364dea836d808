// The readout in the chart's centre: the freed amount, the hovered node or the focus.
import { AnimatePresence, motion } from "motion/react";
import { CutText } from "../components/CutText";
import { formatBytes } from "../utils/format";
import { useAnimatedNumber } from "../hooks/useAnimatedNumber";
import { useT } from "../utils/i18n";
import { muted } from "../utils/styles";
import { visibleName } from "../utils/visibleName";

/** The shown folder's change since the compared scan: short text, its colour classes and the whole sentence. */
export interface CenterChange {
  text: string;
  tone: string;
  title: string;
}

export interface CenterLabelProps {
  /** Bytes of the freed banner while it shows, else null. */
  freed: number | null;
  name: string;
  /** The whole path of the shown folder, its title; the name alone may not tell which folder it is. */
  path?: string;
  size: number;
  /** A short line under the size (a count, a share), and an optional second one under it. */
  sub: string;
  note?: string;
  /** Identity of the shown label; a change cross-fades the whole label. */
  labelKey: string;
  /** The shown folder's change since the compared scan. */
  change?: CenterChange;
  /**
   * A click on the name, which can be pointed at to show itself whole: it lies over the chart's
   * centre, so it does what a click there does.
   */
  onNameClick?: () => void;
}

const fade = { duration: 0.18 };

interface ReadoutProps {
  name: string;
  path?: string;
  size: number;
  sub: string;
  note?: string;
  freed: boolean;
  change?: CenterChange;
  onName?: () => void;
}

// The lines under the size are short ones: the hole they sit in is about 120 px wide on a wide window.
const small = `block max-w-full truncate text-[11px] leading-4 ${muted}`;

function Readout({ name, path, size, sub, note, freed, change, onName }: ReadoutProps) {
  const { language, units } = useT();
  const shown = useAnimatedNumber(size, freed ? 900 : 420, freed ? 0 : undefined);
  return (
    <>
      <span data-testid="center-name" className="block max-w-full" title={path === undefined ? undefined : visibleName(path)}>
        <CutText text={name} className="block max-w-full text-sm font-semibold" pointable={onName !== undefined} onClick={onName} />
      </span>
      <span
        className={
          "block whitespace-nowrap text-xl font-bold tabular-nums sm:text-2xl " +
          (freed ? "text-[#009966] dark:text-[#00d492]" : "")
        }
      >
        {formatBytes(shown, language, units)}
      </span>
      <span className={small}>{sub}</span>
      {note && <span className={small}>{note}</span>}
      {change && (
        <span
          data-testid="center-change"
          title={change.title}
          className={`block max-w-full truncate text-xs font-semibold tabular-nums ${change.tone}`}
        >
          {change.text}
        </span>
      )}
    </>
  );
}

export function CenterLabel({ freed, name, path, size, sub, note, labelKey, change, onNameClick }: CenterLabelProps) {
  return (
    <div className="flex w-full flex-col items-center text-center" aria-live="off">
      <AnimatePresence mode="wait" initial={false}>
        <motion.div
          key={labelKey}
          data-testid="center-label"
          className="flex w-full flex-col items-center"
          initial={{ opacity: 0, scale: 0.94 }}
          animate={{ opacity: 1, scale: 1 }}
          exit={{ opacity: 0, scale: 0.94 }}
          transition={fade}
        >
          <Readout
            name={name}
            path={path}
            size={freed ?? size}
            sub={sub}
            note={note}
            freed={freed !== null}
            change={freed === null ? change : undefined}
            onName={onNameClick}
          />
        </motion.div>
      </AnimatePresence>
    </div>
  );
}
