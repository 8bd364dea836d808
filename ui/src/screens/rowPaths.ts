// Where the results list's rows lie: a row's full path (for its lock, its basket entry and its
// "just changed" mark) and, in the Largest tab, the folder a file lies in.
import type { Item, NodeId } from "../backend/types";
import { joinPath, stripTrailingSeparators } from "../utils/paths";
import { isProtectedPath } from "../utils/protection";
import type { Platform } from "../utils/texts";
import type { Tab } from "./ResultTabs";

export interface RowPaths {
  /** A row's full path: in the Largest tab known once the file's crumbs have arrived. */
  rowPath: (item: Item) => string | null;
  /** Where a largest file lies, relative to the scan root (the root's own name for a file right in it). */
  folderOf: (item: Item) => string | undefined;
  rowProtected: (item: Item) => boolean;
}

export function rowPaths(
  tab: Tab,
  crumbNames: readonly string[],
  largestFolders: ReadonlyMap<NodeId, readonly string[]>,
  platform: Platform,
): RowPaths {
  const rowPath = (item: Item): string | null => {
    if (tab === "folders") return joinPath([...crumbNames, item.name], platform);
    const names = largestFolders.get(item.id);
    return names ? joinPath([...names], platform) : null;
  };
  const folderOf = (item: Item): string | undefined => {
    if (tab !== "largest") return undefined;
    const names = largestFolders.get(item.id);
    if (!names || names.length < 2) return undefined;
    return names.length === 2 ? stripTrailingSeparators(names[0], platform) : joinPath(names.slice(1, -1), platform);
  };
  const rowProtected = (item: Item) => {
    const path = rowPath(item);
    return path !== null && isProtectedPath(path, platform);
  };
  return { rowPath, folderOf, rowProtected };
}
