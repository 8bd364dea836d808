// How big the chart is drawn in its box, where its labels may go, and the inks that depend on
// the theme.
export const INITIAL_SIZE = 480;
const MIN_SIZE = 200;
/** Room kept beside the rings on either side for the labels: a share of the box's width, capped. */
const LABEL_ROOM = 0.12;
const LABEL_ROOM_MAX = 96;
export const LABEL_FONT = "600 12px ";
/** Strip along the box's top and bottom edges kept free of labels, for what the caller lays there. */
export const LABEL_EDGE = 18;

/** Side of the chart in a box of `width` × `height` px. */
export function chartSide(width: number, height: number): number {
  const room = Math.min(LABEL_ROOM_MAX, LABEL_ROOM * width);
  return Math.max(MIN_SIZE, Math.floor(Math.min(width - 2 * room, height)));
}
/** The keyboard focus mark's outer line: the text colour of each theme. */
export const FOCUS_INK_LIGHT = "#0f172b";
export const FOCUS_INK_DARK = "#f8fafc";

/** The outline colour of the arcs: the page colour of the current theme. */
export function pageColour(el: Element): string {
  return getComputedStyle(el).getPropertyValue("--bg-base").trim();
}
