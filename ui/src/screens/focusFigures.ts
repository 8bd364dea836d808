// What the results screen knows of its focus while the focus's own answers are still on their way
// (the previous focus's view, the hint of the row or arc chosen, the scan's own figures), and what
// it shows of it: the chart's label and the centre's content.
import type { Crumb, Item, NodeId, ViewNode } from "../backend/types";
import type { CenterChange } from "./CenterLabel";
import type { CenterContent } from "./ChartCenter";
import { folderName } from "./folderName";
import type { HoverState } from "./hoverStore";
import { formatBytes, formatCount } from "../utils/format";
import type { useT } from "../utils/i18n";
import { joinPath } from "../utils/paths";
import type { Platform } from "../utils/texts";
import { visibleName } from "../utils/visibleName";

type Texts = ReturnType<typeof useT>;

export interface FocusKnown {
  focusId: NodeId;
  view: ViewNode | null;
  crumbs: Crumb[];
  /** What the row or arc that was chosen told of the focus. */
  hint: HoverState | null;
  /** The scan's own figures and path, for a first display. */
  scanSize: number;
  scanFiles: number;
  scanPath: string;
}

export interface FocusFigures {
  /** The view, once it is the focus's own. */
  viewOfFocus: ViewNode | null;
  /** Whether the crumbs end at the focus. */
  crumbsOfFocus: boolean;
  focusSize: number;
  focusFiles: number;
  focusName: string;
  /** The focus's children, counted by its own view (0 before it). */
  childCount: number;
}

export function focusFigures(k: FocusKnown): FocusFigures {
  const viewOfFocus = k.view !== null && k.view.id === k.focusId ? k.view : null;
  const crumbsOfFocus = k.crumbs.length > 0 && k.crumbs[k.crumbs.length - 1].id === k.focusId;
  const hint = k.hint !== null && k.hint.id === k.focusId ? k.hint : null;
  const lastCrumb = k.crumbs.length > 0 ? k.crumbs[k.crumbs.length - 1].name : null;
  return {
    viewOfFocus,
    crumbsOfFocus,
    focusSize: viewOfFocus?.size ?? hint?.size ?? k.view?.size ?? k.scanSize,
    focusFiles: viewOfFocus?.files ?? hint?.files ?? k.view?.files ?? k.scanFiles,
    focusName: crumbsOfFocus ? lastCrumb! : (hint?.name ?? lastCrumb ?? k.scanPath),
    childCount: viewOfFocus ? viewOfFocus.children.length + viewOfFocus.restCount : 0,
  };
}

/** The chart's accessible label: the focus and its largest entry. */
export function chartLabel(texts: Texts, focusName: string, contents: readonly Item[]): string {
  const { tf, language, units } = texts;
  return contents.length > 0
    ? tf("chartLabel", { name: visibleName(focusName), top: visibleName(contents[0].name), size: formatBytes(contents[0].size, language, units) })
    : tf("chartLabelEmpty", { name: visibleName(focusName) });
}

export interface CenterOf {
  /** The freed banner, which takes the centre while it shows. */
  banner: { bytes: number } | null;
  focusId: NodeId;
  rootId: NodeId;
  figures: FocusFigures;
  crumbNames: string[];
  platform: Platform;
  measure: string | undefined;
  /** The focus's change since the compared scan. */
  change: CenterChange | undefined;
}

/** What the chart's centre shows: the freed banner, or the focus. */
export function centerContent(texts: Texts, c: CenterOf): CenterContent {
  const { t, tn, language } = texts;
  if (c.banner) return { key: "freed", name: t("freedLabel"), size: c.banner.bytes, sub: t("freedSub"), freed: c.banner.bytes };
  const { focusName, focusSize, focusFiles, crumbsOfFocus } = c.figures;
  // The root's name is its whole path: the centre shows its last part, the title the whole.
  const atRoot = c.focusId === c.rootId;
  return {
    key: "focus" + c.focusId,
    name: atRoot ? folderName(focusName, c.platform) : focusName,
    path: crumbsOfFocus ? joinPath(c.crumbNames, c.platform) : atRoot ? focusName : undefined,
    size: focusSize,
    sub: tn("files", focusFiles, { n: formatCount(focusFiles, language) }),
    note: t(c.measure === "apparent" ? "measureApparentNote" : "measureDiskNote"),
    freed: null,
    change: c.change,
  };
}
