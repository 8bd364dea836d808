// One row of the results lists: open, reveal, copy path and the basket button. The row is one Tab
// stop; the arrow keys move between it and its actions. A context menu (right click, the
// context-menu key, Shift+F10) offers the same actions, and in a narrow or touch window one menu
// button takes the actions' place, so that the name keeps the width.
import { Cloud, Copy, Ellipsis, File, Folder, FolderOpen, Lock } from "lucide-react";
import { BasketToggleIcon, inBasketTone } from "../components/basketIcons";
import type { KeyboardEvent as ReactKeyboardEvent } from "react";
import type { Item } from "../backend/types";
import { CutText } from "../components/CutText";
import { ItemMenu, ItemMenuButton, useItemContextMenu, type ItemMenuActions } from "../components/ItemMenu";
import { CATEGORY_DOT, CATEGORY_LABEL } from "../utils/categories";
import { formatBytes, formatCount, formatModified } from "../utils/format";
import { useT } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { focusRingInset, muted } from "../utils/styles";
import { ChangeText, type RowChange } from "./ChangeText";
import { useCompactRows } from "./useCompactRows";

export interface ItemRowProps {
  item: Item;
  /** Size the row's bar is a share of: the focus size. */
  total: number;
  hovered: boolean;
  inCleanup: boolean;
  isProtected: boolean;
  /** The folder the item lies in, shown under its name and cut from the left. */
  folder?: string;
  onHover: (on: boolean) => void;
  /** `byKey`: activated with the keyboard rather than the pointer. */
  onOpen: (byKey: boolean) => void;
  onReveal: () => void;
  onCopy: () => void;
  /** Scans the folder again; left out where that cannot be done. */
  onRefresh?: () => void;
  onToggleCleanup: () => void;
  dark: boolean;
  /** The folder's change since the compared scan, when there is one. */
  change?: RowChange;
  /** The folder, or one below it, changed on the disk a moment ago (followed changes). */
  changed?: boolean;
  /** The tree came from a file: nothing can be shown on disk or moved to the bin. */
  readOnly?: boolean;
  /** The list is narrow: the actions go into the row's menu button (so they do anyway in a
   *  narrow window and where nothing can hover). */
  compact?: boolean;
}

const buttonLook =
  "inline-flex shrink-0 items-center justify-center rounded-xl cursor-pointer transition-all duration-150 " +
  "hover:bg-black/10 dark:hover:bg-white/10 active:scale-95 " +
  focusRingInset;
/** The menu button of a narrow list, a narrow window or a touch screen: a finger's size high. */
const menuBtn = `h-11 w-10 ${buttonLook}`;
/** The actions laid over a row that is pointed at: a pointer needs less room than a finger. */
const overlayBtn = `size-9 ${buttonLook}`;

/** The bar's filled share: at least a sliver, never more than the whole. */
export function barShare(size: number, total: number): number {
  const share = total > 0 ? size / total : 0;
  return Math.min(1, Math.max(0.005, share));
}

/** The row's stops in order: its main button, then its actions or its menu button. */
const STOPS = '[data-row-stop]:not(:disabled), button[aria-haspopup="menu"]';

/** ArrowRight and ArrowLeft move the focus along the row's stops; Home and End to its ends. */
export function onRowArrows(e: ReactKeyboardEvent<HTMLElement>) {
  if (!["ArrowRight", "ArrowLeft", "Home", "End"].includes(e.key) || e.altKey || e.ctrlKey || e.metaKey) return;
  const stops = [...e.currentTarget.querySelectorAll<HTMLElement>(STOPS)];
  const at = stops.indexOf(document.activeElement as HTMLElement);
  if (at < 0) return;
  let next = at;
  if (e.key === "ArrowRight") next = Math.min(stops.length - 1, at + 1);
  else if (e.key === "ArrowLeft") next = Math.max(0, at - 1);
  else next = e.key === "Home" ? 0 : stops.length - 1;
  e.preventDefault();
  stops[next].focus();
}

export function ItemRow(props: ItemRowProps) {
  const { item, total, hovered, inCleanup, isProtected, onHover, dark } = props;
  const { t, tf, tn, language, units } = useT();
  const compact = useCompactRows() || props.compact === true;
  const context = useItemContextMenu();
  const dot = CATEGORY_DOT(item.category, dark);
  const modified = formatModified(item.modified, language);

  let basketLabel = t("addCleanup");
  if (isProtected) basketLabel = t("protected");
  else if (inCleanup) basketLabel = t("removeCleanup");

  const menu: ItemMenuActions & { inBasket: boolean; isProtected: boolean } = {
    onZoom: item.isDir ? () => props.onOpen(true) : undefined,
    onReveal: props.readOnly ? undefined : props.onReveal,
    onCopy: props.onCopy,
    onRefresh: item.isDir ? props.onRefresh : undefined,
    onToggleBasket: props.readOnly ? undefined : props.onToggleCleanup,
    inBasket: inCleanup,
    isProtected,
  };

  return (
    <div
      data-testid="item-row"
      data-id={item.id}
      data-hovered={hovered || undefined}
      className={
        "group relative flex items-center gap-1 rounded-2xl pr-1 transition-[background-color,opacity] duration-150 " +
        (hovered ? "bg-black/5 dark:bg-white/10 " : "") +
        (inCleanup ? "opacity-60" : "")
      }
      onPointerEnter={() => onHover(true)}
      onPointerLeave={() => onHover(false)}
      onContextMenu={context.onContextMenu}
      onKeyDown={(e) => {
        context.onKeyDown(e);
        if (!e.defaultPrevented) onRowArrows(e);
      }}
    >
      <div className="relative flex min-w-0 flex-1 items-center">
        <button
          type="button"
          data-row-stop=""
          className={`flex min-h-12 min-w-0 flex-1 items-center gap-3 rounded-2xl py-2 pr-1 pl-3 text-left cursor-pointer ${focusRingInset}`}
          aria-label={item.isDir ? tf("zoomInto", { name: visibleName(item.name) }) : visibleName(item.name)}
          onFocus={() => onHover(true)}
          onBlur={() => onHover(false)}
          onClick={(e) => props.onOpen(e.detail === 0)}
        >
          <span
            className="size-2.5 shrink-0 rounded-full"
            style={{ backgroundColor: dot }}
            title={t(CATEGORY_LABEL[item.category])}
            aria-hidden="true"
          />
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="flex min-w-0 items-center gap-1.5">
              {item.isDir ? (
                <Folder size={14} className="shrink-0 opacity-60" aria-hidden="true" />
              ) : (
                <File size={14} className="shrink-0 opacity-60" aria-hidden="true" />
              )}
              <CutText testId="row-name" text={item.name} className="text-sm font-medium" />
              {item.cloud && (
                <Cloud size={14} className="shrink-0 opacity-60" role="img" aria-label={t("cloudOnly")}>
                  <title>{t("cloudOnly")}</title>
                </Cloud>
              )}
              {isProtected && (
                <Lock size={14} className="shrink-0 opacity-60" role="img" aria-label={t("protected")}>
                  <title>{t("protected")}</title>
                </Lock>
              )}
              {props.changed && (
                <span
                  data-testid="row-changed"
                  className="shrink-0 rounded-full bg-[#7c86ff]/15 px-1.5 text-[11px] leading-4 font-medium text-[#432dd7] dark:text-[#c6d2ff]"
                >
                  {t("changedMark")}
                </span>
              )}
            </span>
            {/* The date and the folder share the line under the name, so the name keeps its width. */}
            {(props.folder !== undefined || modified !== "") && (
              <span className={`flex min-w-0 items-baseline gap-1.5 text-xs ${muted}`}>
                {modified !== "" && (
                  <span data-testid="row-modified" className="shrink-0 tabular-nums whitespace-nowrap">
                    {modified}
                  </span>
                )}
                {modified !== "" && props.folder !== undefined && <span aria-hidden="true">·</span>}
                {props.folder !== undefined && <CutText testId="row-folder" text={props.folder} cut="start" className="min-w-0" />}
              </span>
            )}
            <span className="mt-1.5 block h-1 w-full overflow-hidden rounded-full bg-[#62748e26]">
              <span
                data-testid="row-bar"
                className="tr-bar block h-full"
                style={{ backgroundColor: dot, ["--share" as string]: `${barShare(item.size, total) * 100}%` }}
              />
            </span>
          </span>
        </button>

        {/* The actions lie over the end of the name while the row is pointed at or focused, so
            that the name keeps the whole width and the size beside them stays in view. */}
        {!compact && (
          <div
            data-testid="row-actions"
            className={
              "pointer-events-none absolute inset-y-0 right-0 my-auto flex h-fit shrink-0 items-center rounded-xl opacity-0 " +
              "bg-[#f8fafc] shadow-[0_1px_3px_#0000001a,0_1px_2px_-1px_#0000001a] transition-opacity duration-150 dark:bg-[#1d293d] " +
              "group-hover:pointer-events-auto group-hover:opacity-100 group-focus-within:pointer-events-auto group-focus-within:opacity-100 " +
              (hovered ? "pointer-events-auto opacity-100" : "")
            }
          >
            {!props.readOnly && (
              <button
                type="button"
                data-row-stop=""
                tabIndex={-1}
                className={overlayBtn}
                aria-label={t("openExplorer")}
                title={t("openExplorer")}
                onClick={props.onReveal}
              >
                <FolderOpen size={18} aria-hidden="true" />
              </button>
            )}
            <button type="button" data-row-stop="" tabIndex={-1} className={overlayBtn} aria-label={t("copyPath")} title={t("copyPath")} onClick={props.onCopy}>
              <Copy size={18} aria-hidden="true" />
            </button>
            {!props.readOnly && (
              <button
                type="button"
                data-row-stop=""
                tabIndex={-1}
                className={
                  overlayBtn +
                  (isProtected
                    ? " cursor-not-allowed opacity-40 hover:bg-transparent dark:hover:bg-transparent active:scale-100"
                    : inCleanup
                      ? ` ${inBasketTone}`
                      : "")
                }
                aria-label={basketLabel}
                title={basketLabel}
                aria-pressed={isProtected ? undefined : inCleanup}
                disabled={isProtected}
                onClick={props.onToggleCleanup}
              >
                {isProtected ? <Lock size={18} aria-hidden="true" /> : <BasketToggleIcon inBasket={inCleanup} size={18} />}
              </button>
            )}
          </div>
        )}
      </div>

      {/* The size opens the row as its name does; it is read as text beside the row's button. */}
      <span className="flex shrink-0 cursor-pointer flex-col items-end py-2 pl-1" onClick={() => props.onOpen(false)}>
        <span className="text-sm font-semibold tabular-nums whitespace-nowrap">{formatBytes(item.size, language, units)}</span>
        {props.change && <ChangeText change={props.change} />}
        {item.isDir && (
          <span className={`text-xs tabular-nums whitespace-nowrap ${muted}`}>{tn("files", item.files, { n: formatCount(item.files, language) })}</span>
        )}
      </span>

      {compact && (
        <ItemMenuButton item={item} {...menu} tabIndex={-1} className={menuBtn}>
          <Ellipsis size={18} aria-hidden="true" />
        </ItemMenuButton>
      )}
      {context.at && <ItemMenu item={item} at={context.at} onClose={context.close} {...menu} />}
    </div>
  );
}
