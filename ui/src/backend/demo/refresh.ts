// The demo's rescan of one folder: since the scan, a few of the files below it have grown or shrunk.
import { CATEGORY_ORDER } from "../../utils/categories";
import { detach, isAttached, reattach, type DemoNode } from "./tree";

/** How much each of the files a refresh touches has changed, in turn. */
const CHANGES = [1.25, 0.8, 1.1];

/** True when `id` lies below `top`. */
function isBelow(nodes: DemoNode[], id: number, top: number): boolean {
  let at = nodes[id].parent;
  while (at > top) at = nodes[at].parent;
  return at === top;
}

/** Changes the sizes of up to three attached files below the folder `id` (the `round`th refresh picks
 *  others than the one before) and carries the change up to the root. Ids run in pre-order, so the
 *  folder's subtree is the ids from `id` up to `end`, which it answers. */
export function refreshDemo(nodes: DemoNode[], id: number, round: number): { end: number } {
  let end = id + 1;
  while (end < nodes.length && isBelow(nodes, end, id)) end++;
  const files: number[] = [];
  for (let n = id + 1; n < end; n++) if (!nodes[n].isDir && nodes[n].size > 0 && isAttached(nodes, n)) files.push(n);
  files.sort((a, b) => nodes[b].size - nodes[a].size);
  const picked = new Set<number>();
  for (let k = 0; k < Math.min(CHANGES.length, files.length); k++) picked.add(files[(round + k) % files.length]);
  let k = 0;
  for (const file of picked) {
    const node = nodes[file];
    detach(nodes, file);
    node.size = Math.max(1, Math.round(node.size * CHANGES[k++]));
    node.cats = [0, 0, 0, 0, 0, 0];
    node.cats[CATEGORY_ORDER.indexOf(node.category)] = node.size;
    reattach(nodes, file);
  }
  return { end };
}
