// Light/dark mode and the background themes.

export type ThemeMode = "light" | "dark" | "auto";
export const THEME_MODES: readonly ThemeMode[] = ["light", "dark", "auto"];

export type BackgroundThemeId =
  | "mesh_aurora"
  | "warm_sunset"
  | "ocean_calm"
  | "sage_forest"
  | "midnight_velvet"
  | "pastel_clean";

export interface BackgroundTheme {
  id: BackgroundThemeId;
  name: string;
  /** CSS background of the 44 px swatch in the settings menu. */
  swatch: string;
}

const swatch = (a: string, b: string, c: string) => `linear-gradient(to bottom right in oklab, ${a} 0%, ${b} 50%, ${c} 100%)`;

export const BACKGROUND_THEMES: readonly BackgroundTheme[] = [
  { id: "mesh_aurora", name: "Aura Mesh", swatch: swatch("#bedbff", "#e0e7ff", "#ffccd3") },
  { id: "warm_sunset", name: "Sunset Glow", swatch: swatch("#fee685", "#ffccd3", "#ffd6a7") },
  { id: "ocean_calm", name: "Ocean Calm", swatch: swatch("#b8e6fe", "#cefafe", "#bedbff") },
  { id: "sage_forest", name: "Sage Forest", swatch: swatch("#a4f4cf", "#cbfbf1", "#d8f999") },
  { id: "midnight_velvet", name: "Midnight Sky", swatch: swatch("#0f172b", "#1e1a4d", "#020618") },
  { id: "pastel_clean", name: "Material Clean", swatch: swatch("#f1f5f9", "#f9fafb", "#e2e8f0") },
];

export const BACKGROUND_IDS: readonly BackgroundThemeId[] = BACKGROUND_THEMES.map((b) => b.id);
export const DEFAULT_BACKGROUND: BackgroundThemeId = "pastel_clean";
/** The one background that is dark in every mode. */
export const DARK_BACKGROUND: BackgroundThemeId = "midnight_velvet";

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia(DARK_SCHEME_QUERY).matches;
  } catch {
    return false;
  }
}

/** Whether the dark theme applies: "auto" follows the system, and otherwise the clock (20:00 to 07:00). */
export function isDarkModeActive(mode: ThemeMode, now: Date = new Date()): boolean {
  if (mode === "dark") return true;
  if (mode === "light") return false;
  if (systemPrefersDark()) return true;
  const hour = now.getHours();
  return hour >= 20 || hour < 7;
}
