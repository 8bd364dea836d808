// The growth tab: the folders that grew and shrank most since the compared scan, each a button that
// focuses it (a gone folder focuses the nearest folder above it that is still there). A folder
// still there offers the actions of a contents row: in its menu button and its context menu.
import { Ellipsis } from "lucide-react";
import type { Ref } from "react";
import { SNAPSHOT_THRESHOLD, type Change, type Growth, type Item, type NodeId } from "../backend/types";
import { CutText } from "../components/CutText";
import { ItemMenu, ItemMenuButton, useItemContextMenu, type ItemMenuActions } from "../components/ItemMenu";
import { formatChange } from "../utils/changeFormat";
import { useT } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { focusRingInset, muted } from "../utils/styles";
import { CHANGE_TONE, ChangeMark, changeSpan, toneOf } from "./ChangeText";
import { onRowArrows } from "./ItemRow";
import { TAB_LABEL } from "./ResultTabs";

/** A growth row's actions and the basket state they show. */
export type GrowthActions = ItemMenuActions & { inBasket?: boolean; isProtected?: boolean };

export interface GrowthListProps {
  /** Null while the answer is on its way. */
  growth: Growth | null;
  /** The compared scan's day, as shown. */
  since: string;
  /** The root's name, for a gone folder right below it. */
  rootName: string;
  onFocus: (id: NodeId) => void;
  /** The actions on a folder that is still there; a gone folder has none. */
  actionsOf?: (change: Change) => GrowthActions | null;
  ref?: Ref<HTMLDivElement>;
}

/** The folder of a change as a basket entry takes it: its size now, no category of its own. */
export function changeItem(change: Change): Item {
  return {
    id: change.id,
    name: change.name,
    size: change.size,
    files: 0,
    isDir: true,
    category: "other",
    modified: 0,
    cloud: false,
    denied: false,
    hasChildren: true,
  };
}

const menuBtn =
  "inline-flex size-11 w-10 shrink-0 items-center justify-center rounded-xl cursor-pointer transition-all duration-150 " +
  `hover:bg-black/10 dark:hover:bg-white/10 active:scale-95 ${focusRingInset}`;

const parentName = (change: Change, rootName: string) => {
  const names = change.path.split("/");
  return names.length >= 2 ? names[names.length - 2] : rootName;
};

interface GrowthRowProps {
  change: Change;
  threshold: number;
  rootName: string;
  onFocus: (id: NodeId) => void;
  actions: GrowthActions | null;
}

function GrowthRow({ change, threshold, rootName, onFocus, actions }: GrowthRowProps) {
  const { tf, language, units } = useT();
  const context = useItemContextMenu();
  const item = { name: change.name, isDir: true };
  const delta = change.size - change.before;
  const label =
    change.status === "gone"
      ? tf("growthShowGone", { name: visibleName(change.name), parent: visibleName(parentName(change, rootName)) })
      : tf("growthShow", { name: visibleName(change.name) });
  return (
    <li
      className="flex items-center gap-1 pr-1"
      onContextMenu={actions ? context.onContextMenu : undefined}
      onKeyDown={(e) => {
        if (actions) context.onKeyDown(e);
        if (!e.defaultPrevented) onRowArrows(e);
      }}
    >
      <button
        type="button"
        data-row-stop=""
        data-testid="growth-row"
        data-id={change.id}
        aria-label={`${label}: ${formatChange(delta, language, units)}`}
        onClick={() => onFocus(change.id)}
        className={
          "flex min-h-12 min-w-0 flex-1 cursor-pointer items-center gap-3 rounded-2xl px-3 py-2 text-left transition-colors " +
          `duration-150 hover:bg-black/5 dark:hover:bg-white/10 ${focusRingInset}`
        }
      >
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="flex min-w-0 items-center gap-1.5">
            <CutText testId="growth-name" text={change.name} className="text-sm font-medium" />
            <ChangeMark status={change.status} threshold={threshold} />
          </span>
          {change.path.includes("/") && <CutText text={change.path} cut="start" className={`text-xs ${muted}`} />}
        </span>
        <span className="flex shrink-0 flex-col items-end">
          <span className={`text-sm font-semibold tabular-nums ${CHANGE_TONE[toneOf(delta)]}`}>{formatChange(delta, language, units)}</span>
          <span className={`text-xs tabular-nums ${muted}`}>
            {changeSpan(change.before, change.size, change.status, threshold, tf, language, units)}
          </span>
        </span>
      </button>
      {actions && (
        <ItemMenuButton item={item} {...actions} tabIndex={-1} className={menuBtn}>
          <Ellipsis size={18} aria-hidden="true" />
        </ItemMenuButton>
      )}
      {actions && context.at && <ItemMenu item={item} at={context.at} onClose={context.close} {...actions} />}
    </li>
  );
}

export function GrowthList({ growth, since, rootName, onFocus, actionsOf, ref }: GrowthListProps) {
  const { t, tf } = useT();
  const sections = [
    { key: "grew", title: t("growthGrew"), rows: growth?.grew ?? [] },
    { key: "shrank", title: t("growthShrank"), rows: growth?.shrank ?? [] },
  ].filter((s) => s.rows.length > 0);
  return (
    <div
      ref={ref}
      id="results-list"
      role="region"
      tabIndex={-1}
      aria-label={t(TAB_LABEL.growth)}
      aria-busy={growth === null || undefined}
      className={`relative min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-2 pb-2 ${focusRingInset}`}
    >
      {growth !== null && sections.length === 0 && (
        <p className={`p-6 text-center text-sm ${muted}`}>{tf("growthEmpty", { date: since })}</p>
      )}
      {sections.map((section) => (
        <section key={section.key} aria-label={section.title}>
          <h3 className={`px-3 pt-2 pb-1 text-xs font-semibold uppercase tracking-wide ${muted}`}>{section.title}</h3>
          <ul>
            {section.rows.map((change) => (
              <GrowthRow
                key={`${change.status}:${change.path}`}
                change={change}
                threshold={growth?.threshold ?? SNAPSHOT_THRESHOLD}
                rootName={rootName}
                onFocus={onFocus}
                actions={change.status === "gone" ? null : (actionsOf?.(change) ?? null)}
              />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
