// The card beside the pointer that tells what the arc under it is: name, size, share of the
// focus, file count or the folder a file lies in, or for a rest block what it gathers; and how to
// reach the item's actions. It appears at once, without any
// transition, stays inside the window and never lies under the pointer.

import { forwardRef } from "react";
import { createPortal } from "react-dom";
import { formatBytes, formatCount, formatModified, formatPercent } from "../utils/format";
import { NamedText, VisibleName } from "../components/VisibleName";
import { useT } from "../utils/i18n";
import { muted } from "../utils/styles";

/** Gap between the pointer and the card, and the least margin to the window's edges. */
export const CARD_GAP = 14;
const EDGE = 8;

export interface CardNode {
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  /** Items in a rest block; 0 for an arc of one item. */
  restCount: number;
  rest: boolean;
  /** The folder a file lies in. */
  folder?: string;
  /** Last modified, seconds since 1970; 0 or left out where unknown. */
  modified?: number;
}

/**
 * Top-left corner of a card of `w` × `h` px for a pointer at (x, y) in a window of `vw` × `vh`:
 * below and right of the pointer, flipped to the other side on an axis where it would leave the
 * window, and held inside the window.
 */
export function cardPlace(x: number, y: number, w: number, h: number, vw: number, vh: number): { left: number; top: number } {
  let left = x + CARD_GAP;
  if (left + w > vw - EDGE) left = x - CARD_GAP - w;
  let top = y + CARD_GAP;
  if (top + h > vh - EDGE) top = y - CARD_GAP - h;
  left = Math.max(EDGE, Math.min(left, vw - EDGE - w));
  top = Math.max(EDGE, Math.min(top, vh - EDGE - h));
  // Held in a window too small for both flips, the card may come back over the pointer: then it
  // goes wholly above or below it, whichever has more room.
  if (x >= left && x <= left + w && y >= top && y <= top + h) top = y > vh / 2 ? y - CARD_GAP - h : y + CARD_GAP;
  return { left, top };
}

/** What a card needs of a chart node and the nodes around it. */
interface CardSource {
  id: number | null;
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  restCount: number;
  parentKey: string | null;
  modified?: number;
}

/** The card of `n`, a share of the focus; a file's card names the folder it lies in. */
export function cardOf(
  n: CardSource,
  nodes: ReadonlyMap<string, { name: string; size: number }>,
  focusKey: string | null,
): { node: CardNode; focusName: string; focusSize: number } {
  const focus = focusKey === null ? undefined : nodes.get(focusKey);
  const parent = n.parentKey === null ? undefined : nodes.get(n.parentKey);
  return {
    node: {
      name: n.name, size: n.size, files: n.files, isDir: n.isDir, restCount: n.restCount, rest: n.id === null,
      folder: n.id !== null && !n.isDir ? parent?.name : undefined,
      modified: n.id !== null ? n.modified : undefined,
    },
    focusName: focus?.name ?? "",
    focusSize: focus?.size ?? 0,
  };
}

export interface HoverCardProps {
  node: CardNode | null;
  /** The focus the share is taken of. */
  focusName: string;
  focusSize: number;
  /** How to reach the item's actions from here. */
  hint?: string;
}

export const HoverCard = forwardRef<HTMLDivElement, HoverCardProps>(function HoverCard({ node, focusName, focusSize, hint }, ref) {
  const { language, units, t, tf } = useT();
  if (!node || typeof document === "undefined") return null;
  const pct = formatPercent(focusSize > 0 ? node.size / focusSize : 0, language);
  const size = formatBytes(node.size, language, units);
  return createPortal(
    <div
      ref={ref}
      data-testid="chart-card"
      aria-hidden="true"
      className="pointer-events-none fixed top-0 left-0 z-50 max-w-[280px] rounded-2xl border border-black/10 bg-white px-3 py-2 text-left text-[#0f172b] shadow-lg dark:border-white/10 dark:bg-[#0f172b] dark:text-[#e2e8f0]"
      style={{ visibility: "hidden" }}
    >
      {node.rest ? (
        <span className="block text-sm font-semibold">{tf("restCard", { n: formatCount(node.restCount, language), size })}</span>
      ) : (
        <>
          <VisibleName name={node.name} className="block truncate text-sm font-semibold" />
          <span className="block text-base font-bold tabular-nums">{size}</span>
        </>
      )}
      <span className={`block truncate text-xs ${muted}`}>
        <NamedText template={t("share")} values={{ pct }} names={{ name: focusName }} />
      </span>
      {!node.rest && node.isDir && (
        <span className={`block text-xs ${muted}`}>{tf("files", { n: formatCount(node.files, language) })}</span>
      )}
      {!node.rest && !node.isDir && node.folder !== undefined && (
        <span data-testid="card-folder" className={`block truncate text-xs ${muted}`}>
          <NamedText template={t("cardFolder")} values={{}} names={{ name: node.folder }} />
        </span>
      )}
      {!node.rest && node.modified !== undefined && node.modified > 0 && (
        <span data-testid="card-modified" className={`block text-xs ${muted}`}>
          {tf("modifiedOn", { date: formatModified(node.modified, language) })}
        </span>
      )}
      {hint && <span className="mt-1 block text-[11px] text-[#432dd7] dark:text-[#a3b3ff]">{hint}</span>}
    </div>,
    document.body,
  );
});
