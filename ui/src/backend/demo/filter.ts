// The demo's filter: a copy of the tree that holds only the matching files, with every folder's
// figures those of the matching files below it, so the ordinary queries answer for the filter.
import { CATEGORY_ORDER } from "../../utils/categories";
import { BRIDGE_ERRORS } from "../errors";
import type { FilterSpec, MatchCount, MatchingEntry, MatchingFiles } from "../types";
import { patternProblem } from "../../utils/globs";
import { globRegExp } from "./exclude";
import { dominant, newestBelow, pathOf, type DemoNode } from "./tree";

/** The longest name pattern taken, in bytes. */
export const MAX_PATTERN_BYTES = 4096;
/** The most entries one matchingFiles answer lists. */
export const MAX_MATCHING = 10_000;

const foldAscii = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** Whether the spec sets anything at all; an empty one clears the filter. */
export function specIsEmpty(spec: FilterSpec): boolean {
  return (
    (spec.name === undefined || spec.name === "") &&
    (spec.categories === undefined || spec.categories.length === 0) &&
    spec.minSize === undefined &&
    spec.modifiedBefore === undefined &&
    spec.modifiedAfter === undefined
  );
}

/** The bridge error a spec is refused with, or null for a usable one. */
export function specProblem(spec: FilterSpec): string | null {
  const { name, categories, minSize, modifiedBefore: before, modifiedAfter: after } = spec;
  if (name !== undefined) {
    if (typeof name !== "string") return BRIDGE_ERRORS.badPattern;
    if (/[\uD800-\uDFFF]/.test(name.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, ""))) return BRIDGE_ERRORS.patternNotUtf8;
    if (new TextEncoder().encode(name).length > MAX_PATTERN_BYTES) return BRIDGE_ERRORS.badPattern;
    if (/[*?[]/.test(name) && patternProblem(name) === "unclosed") return BRIDGE_ERRORS.badPattern;
  }
  if (categories !== undefined && categories.some((c) => !CATEGORY_ORDER.includes(c))) return BRIDGE_ERRORS.unknownCategory;
  if (minSize !== undefined && !(Number.isSafeInteger(minSize) && minSize >= 0)) return BRIDGE_ERRORS.badMinSize;
  for (const t of [before, after]) if (t !== undefined && !Number.isSafeInteger(t)) return BRIDGE_ERRORS.badDateRange;
  if (before !== undefined && after !== undefined && before <= after) return BRIDGE_ERRORS.badDateRange;
  return null;
}

/** A test of a name against the spec's name part: a glob over the whole name, or a substring. */
function nameTest(pattern: string | undefined): ((name: string) => boolean) | null {
  if (pattern === undefined || pattern === "") return null;
  const folded = foldAscii(pattern);
  if (/[*?[]/.test(pattern)) {
    const re = globRegExp(folded);
    return (name) => re.test(foldAscii(name));
  }
  return (name) => foldAscii(name).includes(folded);
}

export interface Filtered {
  /** Node per id as the filter shows it; one without a match is marked removed. */
  nodes: DemoNode[];
  /** Per id: the node's own name or a folder's above it matches the name part (or there is none). */
  named: boolean[];
  /** Per id: the node's files all match (so a folder at or below a name match is taken whole). */
  whole: boolean[];
}

/** The tree as `spec` shows it. `spec` must have passed specProblem. */
export function applyFilter(tree: DemoNode[], spec: FilterSpec): Filtered {
  const test = nameTest(spec.name);
  const cats = spec.categories?.length ? new Set(spec.categories) : null;
  const nodes: DemoNode[] = tree.map((n) => ({ ...n, children: [], cats: [0, 0, 0, 0, 0, 0], size: 0, files: 0, removed: true }));
  const named: boolean[] = tree.map(() => false);
  const whole: boolean[] = tree.map(() => false);
  const fileMatches = (f: DemoNode, nameOk: boolean) =>
    nameOk &&
    (cats === null || cats.has(f.category)) &&
    (spec.minSize === undefined || f.size >= spec.minSize) &&
    (spec.modifiedAfter === undefined || f.modified >= spec.modifiedAfter) &&
    (spec.modifiedBefore === undefined || f.modified < spec.modifiedBefore);
  // `above`: a folder above (not the scanned folder itself) matched the name part.
  const visit = (id: number, above: boolean, isRoot: boolean) => {
    const source = tree[id];
    const out = nodes[id];
    const nameOk = test === null || above || (!isRoot && test(source.name));
    named[id] = nameOk && test !== null;
    if (!source.isDir) {
      if (source.removed || !fileMatches(source, nameOk)) return;
      Object.assign(out, { size: source.size, files: 1, cats: [...source.cats], removed: false });
      whole[id] = true;
      return;
    }
    let all = true;
    for (const c of source.children) {
      visit(c, nameOk, false);
      const child = nodes[c];
      all &&= whole[c] || tree[c].files === 0;
      if (child.removed) continue;
      out.children.push(c);
      out.size += child.size;
      out.files += child.files;
      for (let k = 0; k < 6; k++) out.cats[k] += child.cats[k];
    }
    whole[id] = all && out.files > 0;
    // Stable, so equal sizes keep the tree's order.
    out.children.sort((a, b) => nodes[b].size - nodes[a].size);
    out.category = dominant(out.cats);
    out.modified = newestBelow(nodes, out);
    out.removed = source.removed || (out.files === 0 && !isRoot);
  };
  visit(0, false, true);
  return { nodes, named, whole };
}

export const countOf = (node: DemoNode): MatchCount => ({ files: node.files, bytes: node.size });

/** The matching entries below `id`, depth first in size order: files, and folders at or below a
 *  name match all of whose files match, taken whole. Without a filter every file is one. */
export function matchingOf(shown: DemoNode[], filtered: Filtered | null, id: number, limit: number): MatchingFiles {
  const cap = Math.min(Math.max(0, Math.floor(limit)), MAX_MATCHING);
  const items: MatchingEntry[] = [];
  let entries = 0;
  const visit = (n: DemoNode) => {
    const whole = n.isDir && filtered !== null && filtered.named[n.id] && filtered.whole[n.id];
    if (!n.isDir || whole) {
      entries++;
      if (items.length < cap) items.push({ id: n.id, path: pathOf(shown, n.id), size: n.size, files: n.files, isDir: n.isDir });
      return;
    }
    for (const c of n.children) visit(shown[c]);
  };
  const start = shown[id];
  visit(start);
  return { items, entries, files: start.files, bytes: start.size };
}
