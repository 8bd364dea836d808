import { useId, type ReactNode } from "react";
import { Eye, History, Monitor, Moon, Sun } from "lucide-react";
import { BrandLink } from "./BrandLink";
import { DialogShell } from "./DialogShell";
import { ExcludeSetting } from "./ExcludeDialog";
import type { Measure } from "../backend/types";
import type { Settings } from "../hooks/useSettings";
import { UNIT_CHOICES, type UnitChoice } from "../utils/format";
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

const UNIT_LABELS: Record<UnitChoice, "unitsDecimal" | "unitsBinary"> = { decimal: "unitsDecimal", binary: "unitsBinary" };

const MODES: { mode: ThemeMode; icon: typeof Sun; key: "modeLight" | "modeDark" | "modeAuto" }[] = [
  { mode: "light", icon: Sun, key: "modeLight" },
  { mode: "dark", icon: Moon, key: "modeDark" },
  { mode: "auto", icon: Monitor, key: "modeAuto" },
];

/** The side menu with appearance, language, update history and version. */
export function SettingsMenu({ settings, onClose, onUpdates, children }: SettingsMenuProps) {
  const { t, tf, platform } = useT();
  const headingId = useId();
  const unitChoice = settings.units ?? "decimal";
  const sub = "text-sm text-[#45556c] dark:text-[#90a1b9]";

  return (
    <DialogShell title={t("menuTitle")} onClose={onClose} placement="side">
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
          {platform === "linux" && (
            <div className="flex flex-wrap items-center gap-2" role="group" aria-labelledby={`${headingId}-units`}>
              <span id={`${headingId}-units`} className={sub}>
                {t("unitsLabel")}
              </span>
              {UNIT_CHOICES.map((units) => (
                <button
                  key={units}
                  type="button"
                  className={chip(unitChoice === units)}
                  aria-pressed={unitChoice === units}
                  onClick={() => settings.setUnits?.(units)}
                >
                  {t(UNIT_LABELS[units])}
                </button>
              ))}
            </div>
          )}
          <ExcludeSetting settings={settings} />
          {settings.setFollowChanges && (
            <div className="flex flex-col items-start gap-1">
              <button
                type="button"
                className={chip(settings.followChanges === true)}
                aria-pressed={settings.followChanges === true}
                aria-describedby={`${headingId}-follow`}
                onClick={() => settings.setFollowChanges?.(settings.followChanges !== true)}
              >
                <Eye size={18} aria-hidden="true" />
                {t("followChanges")}
              </button>
              <span id={`${headingId}-follow`} className="text-xs text-[#45556c] dark:text-[#90a1b9]">
                {t("followChangesHint")}
              </span>
            </div>
          )}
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
    </DialogShell>
  );
}
