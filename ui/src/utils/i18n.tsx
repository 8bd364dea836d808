// The current language (and platform wording) for every component below the provider.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { t as text, tf as textFilled, tn as textCounted, type Language, type Platform, type TextValues, type TranslationKey } from "./texts";

interface LanguageContextValue {
  language: Language;
  platform: Platform;
}

const LanguageContext = createContext<LanguageContextValue>({ language: "nl", platform: "windows" });

export function LanguageProvider({
  language,
  platform = "windows",
  children,
}: {
  language: Language;
  platform?: Platform;
  children: ReactNode;
}) {
  const value = useMemo(() => ({ language, platform }), [language, platform]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export interface BoundTexts {
  language: Language;
  platform: Platform;
  t: (key: TranslationKey) => string;
  tf: (key: TranslationKey, values: TextValues) => string;
  /** `tf` with the singular form when `count` is one. */
  tn: (key: TranslationKey, count: number, values: TextValues) => string;
}

/** Texts in the current language; Dutch outside any provider. */
export function useT(): BoundTexts {
  const { language, platform } = useContext(LanguageContext);
  return useMemo(
    () => ({
      language,
      platform,
      t: (key: TranslationKey) => text(language, key, platform),
      tf: (key: TranslationKey, values: TextValues) => textFilled(language, key, values, platform),
      tn: (key: TranslationKey, count: number, values: TextValues) => textCounted(language, key, count, values, platform),
    }),
    [language, platform],
  );
}
