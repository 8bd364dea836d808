import { useEffect } from "react";
import { usePersistentState } from "./usePersistentState";
import { MEASURES, type Exclusions, type Measure } from "../backend/types";
import { UNIT_CHOICES, type UnitChoice } from "../utils/format";
import { patternProblem } from "../utils/globs";
import { oneOf, readStored } from "../utils/storage";
import { LANGUAGES, t, type Language } from "../utils/texts";
import {
  BACKGROUND_IDS,
  DARK_BACKGROUND,
  DARK_SCHEME_QUERY,
  DEFAULT_BACKGROUND,
  THEME_MODES,
  isDarkModeActive,
  type BackgroundThemeId,
  type ThemeMode,
} from "../utils/themes";

export interface Settings {
  language: Language;
  setLanguage: (language: Language) => void;
  mode: ThemeMode;
  setMode: (mode: ThemeMode) => void;
  background: BackgroundThemeId;
  setBackground: (background: BackgroundThemeId) => void;
  /** How scans measure sizes. */
  measure: Measure;
  setMeasure: (measure: Measure) => void;
  /** The size units on Linux (decimal when left out); Windows always writes Explorer's. */
  units?: UnitChoice;
  setUnits?: (units: UnitChoice) => void;
  /** What scans leave out: globs, and folders tagged as caches. Left out, nothing is. */
  exclusions?: Exclusions;
  setExclusions?: (exclusions: Exclusions) => void;
  /** Whether shown results follow changes on the disk; off unless turned on. */
  followChanges?: boolean;
  setFollowChanges?: (on: boolean) => void;
}

export const STORAGE_KEYS = {
  language: "app-language",
  mode: "app-theme-mode",
  background: "app-theme-bg",
  measure: "app-size-measure",
  units: "app-size-units",
  exclusions: "app-scan-exclusions",
  followChanges: "app-follow-changes",
} as const;

/** The most patterns kept; a longer stored list is cut there. */
export const MAX_EXCLUDE_PATTERNS = 200;
const NO_EXCLUSIONS: Exclusions = { patterns: [], caches: false };

/** A stored exclusion setting: its usable string patterns, once each, and the cache flag. */
export function parseExclusions(value: unknown): Exclusions | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { patterns, caches } = value as Partial<Record<keyof Exclusions, unknown>>;
  if (!Array.isArray(patterns)) return undefined;
  const kept = [...new Set(patterns.filter((p): p is string => typeof p === "string" && patternProblem(p) === null))];
  return { patterns: kept.slice(0, MAX_EXCLUDE_PATTERNS), caches: caches === true };
}

const parseLanguage = oneOf(LANGUAGES);
const parseMode = oneOf(THEME_MODES);
const parseBackground = oneOf(BACKGROUND_IDS);
const parseMeasure = oneOf(MEASURES);
const parseUnits = oneOf(UNIT_CHOICES);

/** The stored measure, as the settings start from it: for a scan begun before they are read. */
export function storedMeasure(): Measure {
  return readStored<Measure>(STORAGE_KEYS.measure, "disk", parseMeasure);
}

/** The stored exclusions, as the settings start from them: for a scan begun before they are read. */
export function storedExclusions(): Exclusions {
  return readStored<Exclusions>(STORAGE_KEYS.exclusions, NO_EXCLUSIONS, parseExclusions);
}
const parseBoolean = (value: unknown): boolean | undefined => (typeof value === "boolean" ? value : undefined);

function setMeta(name: string, content: string): void {
  const meta = document.querySelector<HTMLMetaElement>(`meta[name="${name}"]`);
  if (meta) meta.content = content;
}

/** The language of the system, for a first start: Dutch for any Dutch locale, English for the rest. */
export function systemLanguage(): Language {
  const tag = typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  return tag.toLowerCase().startsWith("nl") ? "nl" : "en";
}

/** Applies light or dark to the document root. */
function applyDark(mode: ThemeMode, background: BackgroundThemeId): void {
  const dark = isDarkModeActive(mode) || background === DARK_BACKGROUND;
  document.documentElement.classList.toggle("dark", dark);
  setMeta("theme-color", dark ? "#090d16" : "#eef2f6");
}

/** The stored settings; the three of the look are applied to the document as they change. */
export function useSettings(): Settings {
  const [language, setLanguage] = usePersistentState<Language>(STORAGE_KEYS.language, systemLanguage(), parseLanguage);
  const [mode, setMode] = usePersistentState<ThemeMode>(STORAGE_KEYS.mode, "auto", parseMode);
  const [background, setBackground] = usePersistentState<BackgroundThemeId>(
    STORAGE_KEYS.background,
    DEFAULT_BACKGROUND,
    parseBackground,
  );
  const [measure, setMeasure] = usePersistentState<Measure>(STORAGE_KEYS.measure, "disk", parseMeasure);
  const [units, setUnits] = usePersistentState<UnitChoice>(STORAGE_KEYS.units, "decimal", parseUnits);
  const [exclusions, setExclusions] = usePersistentState<Exclusions>(
    STORAGE_KEYS.exclusions,
    NO_EXCLUSIONS,
    parseExclusions,
  );
  const [followChanges, setFollowChanges] = usePersistentState<boolean>(STORAGE_KEYS.followChanges, false, parseBoolean);

  useEffect(() => {
    applyDark(mode, background);
    if (mode !== "auto") return;
    // "auto" follows the system scheme, the clock and the page coming back into view.
    const update = () => applyDark(mode, background);
    const query = typeof window.matchMedia === "function" ? window.matchMedia(DARK_SCHEME_QUERY) : undefined;
    query?.addEventListener?.("change", update);
    const clock = setInterval(update, 60_000);
    const onVisible = () => {
      if (document.visibilityState === "visible") update();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      query?.removeEventListener?.("change", update);
      clearInterval(clock);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [mode, background]);

  useEffect(() => {
    document.documentElement.setAttribute("data-theme", background);
  }, [background]);

  useEffect(() => {
    document.documentElement.lang = language;
    document.title = t(language, "metaTitle");
    setMeta("description", t(language, "metaDescription"));
  }, [language]);

  return {
    language,
    setLanguage,
    mode,
    setMode,
    background,
    setBackground,
    measure,
    setMeasure,
    units,
    setUnits,
    exclusions,
    setExclusions,
    followChanges,
    setFollowChanges,
  };
}
