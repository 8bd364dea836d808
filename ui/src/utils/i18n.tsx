// The current language (with the platform wording and size units) for every component below the provider.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { unitSystemFor, type UnitChoice, type UnitSystem } from "./format";
import { t as text, tf as textFilled, tn as textCounted, type Language, type Platform, type TextValues, type TranslationKey } from "./texts";

interface LanguageContextValue {
  language: Language;
  platform: Platform;
  units: UnitSystem;
}

const LanguageContext = createContext<LanguageContextValue>({ language: "nl", platform: "windows", units: "windows" });

export function LanguageProvider({
  language,
  platform = "windows",
  unitChoice = "decimal",
  children,
}: {
  language: Language;
  platform?: Platform;
  /** The units the user chose; they apply where the platform leaves the choice to the user. */
  unitChoice?: UnitChoice;
  children: ReactNode;
}) {
  const units = unitSystemFor(platform, unitChoice);
  const value = useMemo(() => ({ language, platform, units }), [language, platform, units]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export interface BoundTexts {
  language: Language;
  platform: Platform;
  /** How sizes are written (pass to `formatBytes`). */
  units: UnitSystem;
  t: (key: TranslationKey) => string;
  tf: (key: TranslationKey, values: TextValues) => string;
  /** `tf` with the singular form when `count` is one. */
  tn: (key: TranslationKey, count: number, values: TextValues) => string;
}

/** Texts in the current language; Dutch outside any provider. */
export function useT(): BoundTexts {
  const { language, platform, units } = useContext(LanguageContext);
  return useMemo(
    () => ({
      language,
      platform,
      units,
      t: (key: TranslationKey) => text(language, key, platform),
      tf: (key: TranslationKey, values: TextValues) => textFilled(language, key, values, platform),
      tn: (key: TranslationKey, count: number, values: TextValues) => textCounted(language, key, count, values, platform),
    }),
    [language, platform, units],
  );
}
