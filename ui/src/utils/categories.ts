// The six file categories: order, colours per ring and theme, text keys.
import type { TranslationKey } from "./texts";

export type CategoryKey = "media" | "images" | "documents" | "apps" | "archives" | "other";

export const CATEGORY_ORDER: readonly CategoryKey[] = ["media", "images", "documents", "apps", "archives", "other"];

type Shades = readonly [string, string, string];
interface CategoryShades {
  light: Shades;
  dark: Shades;
}

export const CATEGORY_COLORS: Readonly<Record<CategoryKey | "rest", CategoryShades>> = {
  media: { light: ["#fb7185", "#fda4af", "#fecdd3"], dark: ["#f43f5e", "#e11d48", "#be123c"] },
  images: { light: ["#fbbf24", "#fcd34d", "#fde68a"], dark: ["#f59e0b", "#d97706", "#b45309"] },
  documents: { light: ["#38bdf8", "#7dd3fc", "#bae6fd"], dark: ["#0ea5e9", "#0284c7", "#0369a1"] },
  apps: { light: ["#818cf8", "#a5b4fc", "#c7d2fe"], dark: ["#6366f1", "#4f46e5", "#4338ca"] },
  archives: { light: ["#34d399", "#6ee7b7", "#a7f3d0"], dark: ["#10b981", "#059669", "#047857"] },
  other: { light: ["#c084fc", "#d8b4fe", "#e9d5ff"], dark: ["#a855f7", "#9333ea", "#7e22ce"] },
  rest: { light: ["#cbd5e1", "#cbd5e1", "#cbd5e1"], dark: ["#475569", "#475569", "#475569"] },
};

/** Colour of a category (or the rest block) on a ring; ring 1 is the innermost, 3 and beyond share a shade. */
export function categoryColor(category: CategoryKey | "rest", ring: number, dark: boolean): string {
  const shades = CATEGORY_COLORS[category][dark ? "dark" : "light"];
  const index = Math.min(2, Math.max(0, Math.round(ring) - 1));
  return shades[Number.isFinite(index) ? index : 0];
}

/** Dot and bar colour of a category in lists and the legend: its ring-1 shade of the theme. */
export function CATEGORY_DOT(category: CategoryKey, dark: boolean): string {
  return CATEGORY_COLORS[category][dark ? "dark" : "light"][0];
}
export const categoryDot = CATEGORY_DOT;

export const CATEGORY_LABEL: Readonly<Record<CategoryKey, TranslationKey>> = {
  media: "catMedia",
  images: "catImages",
  documents: "catDocuments",
  apps: "catApps",
  archives: "catArchives",
  other: "catOther",
};
