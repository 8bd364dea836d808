import { useEffect, useId, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { motion } from "motion/react";
import { History, Monitor, Moon, Sun } from "lucide-react";
import { BrandLink } from "./BrandLink";
import { CloseButton } from "./Modal";
import { isTopDialog, useDialog } from "./useDialog";
import type { Measure } from "../backend/types";
import type { Settings } from "../hooks/useSettings";
import { useT } from "../utils/i18n";
import { chip, focusRing } from "../utils/styles";
import { LANGUAGES } from "../utils/texts";
import { BACKGROUND_THEMES, type ThemeMode } from "../utils/themes";
import { APP_BUILD, APP_VERSION } from "../utils/version";

export interface SettingsMenuProps {
  settings: Settings;
  onClose: () => void;
  onUpdates: () => void;
  children?: ReactNode;
}

const MEASURE_CHOICES: { measure: Measure; key: "measureDisk" | "measureApparent" }[] = [
  { measure: "disk", key: "measureDisk" },
  { measure: "apparent", key: "measureApparent" },
];

const MODES: { mode: ThemeMode; icon: typeof Sun; key: "modeLight" | "modeDark" | "modeAuto" }[] = [
  { mode: "light", icon: Sun, key: "modeLight" },
  { mode: "dark", icon: Moon, key: "modeDark" },
  { mode: "auto", icon: Monitor, key: "modeAuto" },
];

/** The side menu with appearance, language, update history and version. */
export function SettingsMenu({ settings, onClose, onUpdates, children }: SettingsMenuProps) {
  const { t, tf } = useT();
  const ref = useDialog<HTMLDivElement>(true);
  const headingId = useId();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && isTopDialog(ref.current)) {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose, ref]);

  const sub = "text-sm text-[#45556c] dark:text-[#90a1b9]";

  return createPortal(
    <motion.div
      className="fixed inset-0 z-[120] bg-[#02061880] backdrop-blur-sm"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.15 }}
      onClick={onClose}
    >
      <motion.div
        ref={ref}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        className="absolute inset-y-0 right-0 w-full max-w-sm overflow-y-auto bg-[#f8fafc] p-6 text-[#0f172b] shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a] outline-none dark:border-l dark:border-[#ffffff1a] dark:bg-[#0f172b] dark:text-[#f1f5f9]"
        initial={{ opacity: 0, x: 40 }}
        animate={{ opacity: 1, x: 0 }}
        transition={{ duration: 0.2 }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="mb-6 flex items-center justify-between gap-3">
          <h2 id={headingId} className="text-lg font-bold">
            {t("menuTitle")}
          </h2>
          <CloseButton onClick={onClose} />
        </div>

        <div className="flex flex-col gap-6">
          <section className="flex flex-col gap-4" aria-labelledby={`${headingId}-settings`}>
            <h3 id={`${headingId}-settings`} className="font-semibold">
              {t("settingsTitle")}
            </h3>
            <div className="flex flex-wrap gap-2">
              {MODES.map(({ mode, icon: Icon, key }) => (
                <button
                  key={mode}
                  type="button"
                  className={chip(settings.mode === mode)}
                  aria-pressed={settings.mode === mode}
                  onClick={() => settings.setMode(mode)}
                >
                  <Icon size={18} aria-hidden="true" />
                  {t(key)}
                </button>
              ))}
            </div>
            <div className="flex flex-wrap gap-3">
              {BACKGROUND_THEMES.map((theme) => {
                const current = settings.background === theme.id;
                return (
                  <button
                    key={theme.id}
                    type="button"
                    title={theme.name}
                    aria-label={theme.name}
                    aria-pressed={current}
                    onClick={() => settings.setBackground(theme.id)}
                    style={{ background: theme.swatch }}
                    className={
                      `size-11 cursor-pointer rounded-2xl transition-all duration-150 ${focusRing} active:scale-95 ` +
                      "shadow-[inset_0_0_0_1px_#0000000d] dark:shadow-[inset_0_0_0_1px_#ffffff1a] " +
                      (current
                        ? "ring-2 ring-[#0f172b] ring-offset-2 ring-offset-white dark:ring-[#f1f5f9] dark:ring-offset-[#0f172b]"
                        : "")
                    }
                  />
                );
              })}
            </div>
            <div className="flex flex-wrap items-center gap-2">
              <span className={sub}>{t("languageLabel")}</span>
              {LANGUAGES.map((lang) => (
                <button
                  key={lang}
                  type="button"
                  lang={lang}
                  className={chip(settings.language === lang)}
                  aria-pressed={settings.language === lang}
                  onClick={() => settings.setLanguage(lang)}
                >
                  {lang.toUpperCase()}
                </button>
              ))}
            </div>
            <div className="flex flex-wrap items-center gap-2" role="group" aria-labelledby={`${headingId}-measure`}>
              <span id={`${headingId}-measure`} className={sub}>
                {t("measureLabel")}
              </span>
              {MEASURE_CHOICES.map(({ measure, key }) => (
                <button
                  key={measure}
                  type="button"
                  className={chip(settings.measure === measure)}
                  aria-pressed={settings.measure === measure}
                  onClick={() => settings.setMeasure(measure)}
                >
                  {t(key)}
                </button>
              ))}
            </div>
          </section>
          {children}
        </div>

        <footer className="mt-5 flex flex-col gap-3 border-t border-[#0000000d] pt-5 dark:border-[#ffffff1a]">
          <div>
            <button type="button" className={chip(false)} onClick={onUpdates}>
              <History size={18} aria-hidden="true" />
              {t("updateHistory")}
            </button>
          </div>
          <p className={sub}>
            {tf("versionLabel", { version: APP_VERSION })} · {tf("versionBuild", { build: APP_BUILD })}
          </p>
          <p className="text-xs text-[#45556c] dark:text-[#90a1b9]">
            <BrandLink />
          </p>
        </footer>
      </motion.div>
    </motion.div>,
    document.body,
  );
}
