// What the results screen does with the chart's arcs beyond zooming: a click on a file's arc
// picks that file's row in the shown list, and an arc's actions (a right click, Shift+F10) open
// the same menu a row has: zoom, show in the file manager, copy the path, the basket.
import { useCallback, useState, type ReactNode, type RefObject } from "react";
import type { Item, NodeId } from "../backend/types";
import { ItemMenu } from "../components/ItemMenu";
import type { SNode } from "../sunburst/engine";
import type { Platform } from "../utils/texts";
import { joinPath } from "../utils/paths";
import { isProtectedPath } from "../utils/protection";
import { hoverRecord, type HoverState, type HoverStore } from "./hoverStore";

export interface ChartActionsOptions {
  list: RefObject<HTMLUListElement | null>;
  /** The tab the list shows: a row's key begins with it. */
  tab: string;
  hover: HoverStore;
  platform: Platform;
  /** The names of the focus's crumbs, from the root. */
  crumbNames: readonly string[];
  readOnly: boolean;
  inBasket: (id: NodeId) => boolean;
  zoomTo: (id: NodeId, hint?: HoverState) => void;
  reveal: (id: NodeId) => void;
  copy: (id: NodeId) => void;
  /** Scans a folder again; left out where that cannot be done. */
  refresh?: (id: NodeId, name: string) => void;
  /** Puts the item in the basket or takes it out; `path` is null where the chart cannot tell it. */
  toggle: (item: Item, path: string | null) => void;
}

interface Open {
  node: SNode & { id: NodeId };
  at: { x: number; y: number };
  path: string | null;
}

/** The item an arc stands for, as the basket keeps it. */
function itemOf(n: SNode & { id: NodeId }): Item {
  const category = n.category === "rest" ? "other" : n.category;
  return { id: n.id, name: n.name, size: n.size, files: n.files, isDir: n.isDir, category, modified: 0, cloud: false, denied: false, hasChildren: n.isDir };
}

export function useChartActions(o: ChartActionsOptions): {
  onSelect: (n: SNode) => void;
  onMenu: (n: SNode, at: { x: number; y: number }, trail: string[] | null) => void;
  menu: ReactNode;
} {
  const [open, setOpen] = useState<Open | null>(null);
  const { list, tab, hover, zoomTo } = o;

  const onSelect = useCallback(
    (n: SNode) => {
      if (n.id === null) return;
      if (n.isDir) {
        zoomTo(n.id, hoverRecord({ ...n, id: n.id }));
        return;
      }
      // A file: its row, when the list shows one, takes the focus and shows its actions.
      hover.set(hoverRecord({ ...n, id: n.id }));
      const row = list.current?.querySelector<HTMLElement>(`li[data-row-key="${tab}:${n.id}"] button`);
      if (!row) return;
      row.focus({ preventScroll: true });
      row.scrollIntoView?.({ block: "nearest" });
    },
    [list, tab, hover, zoomTo],
  );

  const onMenu = useCallback(
    (n: SNode, at: { x: number; y: number }, trail: string[] | null) => {
      if (n.id === null) return;
      setOpen({ node: { ...n, id: n.id }, at, path: trail === null ? null : joinPath([...o.crumbNames, ...trail], o.platform) });
    },
    [o.crumbNames, o.platform],
  );

  let menu: ReactNode = null;
  if (open) {
    const { node, path } = open;
    const id = node.id;
    menu = (
      <ItemMenu
        item={{ name: node.name, isDir: node.isDir }}
        at={open.at}
        onClose={() => setOpen(null)}
        inBasket={o.inBasket(id)}
        isProtected={path !== null && isProtectedPath(path, o.platform)}
        onZoom={node.isDir ? () => zoomTo(id, hoverRecord(node)) : undefined}
        onReveal={o.readOnly ? undefined : () => o.reveal(id)}
        onCopy={() => o.copy(id)}
        onRefresh={o.refresh && node.isDir ? () => o.refresh!(id, node.name) : undefined}
        onToggleBasket={o.readOnly ? undefined : () => o.toggle(itemOf(node), path)}
      />
    );
  }
  return { onSelect, onMenu, menu };
}
