// One row of the results lists: open, reveal, copy path and the basket button.
import { Cloud, Copy, File, Folder, FolderOpen, Lock, Trash2 } from "lucide-react";
import type { Item } from "../backend/types";
import { CutText } from "../components/CutText";
import { CATEGORY_DOT, CATEGORY_LABEL } from "../utils/categories";
import { formatBytes, formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { focusRingInset, muted } from "../utils/styles";
import { ChangeText, type RowChange } from "./ChangeText";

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
  onToggleCleanup: () => void;
  dark: boolean;
  /** The folder's change since the compared scan, when there is one. */
  change?: RowChange;
  /** The tree came from a file: nothing can be shown on disk or moved to the bin. */
  readOnly?: boolean;
}

const actionBtn =
  "inline-flex size-11 shrink-0 items-center justify-center rounded-xl cursor-pointer transition-all duration-150 " +
  "hover:bg-black/10 dark:hover:bg-white/10 active:scale-95 " +
  focusRingInset;

/** The bar's filled share: at least a sliver, never more than the whole. */
export function barShare(size: number, total: number): number {
  const share = total > 0 ? size / total : 0;
  return Math.min(1, Math.max(0.005, share));
}

export function ItemRow(props: ItemRowProps) {
  const { item, total, hovered, inCleanup, isProtected, onHover, dark } = props;
  const { t, tf, tn, language } = useT();
  const dot = CATEGORY_DOT(item.category, dark);

  let basketLabel = t("addCleanup");
  if (isProtected) basketLabel = t("protected");
  else if (inCleanup) basketLabel = t("removeCleanup");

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
    >
      <button
        type="button"
        className={`flex min-h-12 min-w-0 flex-1 items-center gap-3 rounded-2xl px-3 py-2 text-left cursor-pointer ${focusRingInset}`}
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
          </span>
          {props.folder !== undefined && (
            <CutText testId="row-folder" text={props.folder} cut="start" className={`text-xs ${muted}`} />
          )}
          <span className="mt-1.5 block h-1 w-full overflow-hidden rounded-full bg-[#62748e26]">
            <span
              data-testid="row-bar"
              className="tr-bar block h-full"
              style={{ backgroundColor: dot, ["--share" as string]: `${barShare(item.size, total) * 100}%` }}
            />
          </span>
        </span>
        <span className="flex shrink-0 flex-col items-end">
          <span className="text-sm font-semibold tabular-nums">{formatBytes(item.size, language)}</span>
          {props.change && <ChangeText change={props.change} />}
          {item.isDir && (
            <span className={`text-xs tabular-nums ${muted}`}>{tn("files", item.files, { n: formatCount(item.files, language) })}</span>
          )}
        </span>
      </button>

      {/* The actions lie over the row's right side while it is pointed at or focused, so that the
          name keeps the whole width; where nothing can hover they stay in the row, always shown. */}
      <div
        className={
          "pointer-events-none absolute inset-y-0 right-1 my-auto flex h-fit shrink-0 items-center rounded-xl opacity-0 " +
          "bg-[#f8fafc] shadow-[0_1px_3px_#0000001a,0_1px_2px_-1px_#0000001a] transition-opacity duration-150 dark:bg-[#1d293d] " +
          "group-hover:pointer-events-auto group-hover:opacity-100 group-focus-within:pointer-events-auto group-focus-within:opacity-100 " +
          "[@media(hover:none)]:pointer-events-auto [@media(hover:none)]:static [@media(hover:none)]:bg-transparent " +
          "[@media(hover:none)]:opacity-100 [@media(hover:none)]:shadow-none " +
          (hovered ? "pointer-events-auto opacity-100" : "")
        }
      >
        {!props.readOnly && (
          <button type="button" className={actionBtn} aria-label={t("openExplorer")} title={t("openExplorer")} onClick={props.onReveal}>
            <FolderOpen size={18} aria-hidden="true" />
          </button>
        )}
        <button type="button" className={actionBtn} aria-label={t("copyPath")} title={t("copyPath")} onClick={props.onCopy}>
          <Copy size={18} aria-hidden="true" />
        </button>
        {!props.readOnly && (
        <button
          type="button"
          className={
            actionBtn +
            (isProtected
              ? " cursor-not-allowed opacity-40 hover:bg-transparent dark:hover:bg-transparent active:scale-100"
              : inCleanup
                ? " bg-[#c70036] text-white hover:bg-[#ec003f] dark:hover:bg-[#ec003f]"
                : "")
          }
          aria-label={basketLabel}
          title={basketLabel}
          aria-pressed={isProtected ? undefined : inCleanup}
          disabled={isProtected}
          onClick={props.onToggleCleanup}
        >
          {isProtected ? <Lock size={18} aria-hidden="true" /> : <Trash2 size={18} aria-hidden="true" />}
        </button>
        )}
      </div>
    </div>
  );
}
