// The exclusion setting's entry in the settings menu, and its editor: the list of globs a scan leaves out, a field to add one (checked
// as the native side checks it), and the cache-tag switch. Nothing is kept until Save.
import { useId, useState } from "react";
import { FolderX, Plus, X } from "lucide-react";
import type { Exclusions } from "../backend/types";
import { MAX_EXCLUDE_PATTERNS, type Settings } from "../hooks/useSettings";
import { patternProblem } from "../utils/globs";
import { useT } from "../utils/i18n";
import { chip, focusRing, primaryBtn, secondaryBtn } from "../utils/styles";
import type { TranslationKey } from "../utils/texts";
import { DialogShell } from "./DialogShell";

export interface ExcludeDialogProps {
  exclusions: Exclusions;
  onSave: (exclusions: Exclusions) => void;
  onClose: () => void;
}

const PROBLEM_TEXT: Record<string, TranslationKey> = {
  unclosed: "excludeUnclosed",
  trailing: "excludeTrailing",
};

const fieldClass =
  `min-h-11 w-full min-w-0 flex-1 rounded-2xl border border-[#0000001a] bg-white px-4 text-sm ` +
  `dark:border-[#ffffff1a] dark:bg-[#1d293d] ${focusRing}`;

export function ExcludeDialog({ exclusions, onSave, onClose }: ExcludeDialogProps) {
  const { t, tf } = useT();
  const fieldId = useId();
  const errorId = useId();
  const [patterns, setPatterns] = useState<string[]>(exclusions.patterns);
  const [caches, setCaches] = useState(exclusions.caches);
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);

  // The list with the typed pattern added, or null (and the reason shown) when it cannot be.
  const withDraft = (): string[] | null => {
    const pattern = draft.trim();
    if (pattern === "") return patterns;
    const problem = patternProblem(pattern);
    const why =
      problem && PROBLEM_TEXT[problem]
        ? t(PROBLEM_TEXT[problem])
        : patterns.includes(pattern)
          ? t("excludeDuplicate")
          : patterns.length >= MAX_EXCLUDE_PATTERNS
            ? tf("excludeTooMany", { n: MAX_EXCLUDE_PATTERNS })
            : null;
    if (why !== null) {
      setError(why);
      return null;
    }
    return [...patterns, pattern];
  };
  const add = () => {
    const next = withDraft();
    if (!next) return;
    setPatterns(next);
    setDraft("");
    setError(null);
  };

  return (
    <DialogShell title={t("excludeTitle")} onClose={onClose} panelClassName="max-w-[520px]">
      <p className="text-sm text-[#45556c] dark:text-[#90a1b9]">{t("excludeIntro")}</p>
      <form
        className="mt-4 flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <label htmlFor={fieldId} className="sr-only">
          {t("excludeLabel")}
        </label>
        <input
          id={fieldId}
          type="text"
          autoComplete="off"
          spellCheck={false}
          className={fieldClass}
          placeholder={t("excludePlaceholder")}
          value={draft}
          aria-invalid={error !== null || undefined}
          aria-describedby={error !== null ? errorId : undefined}
          onChange={(event) => {
            setDraft(event.target.value);
            setError(null);
          }}
        />
        <button type="submit" className={secondaryBtn}>
          <Plus size={18} aria-hidden="true" />
          {t("excludeAdd")}
        </button>
      </form>
      {error !== null && (
        <p id={errorId} role="alert" className="mt-2 text-sm text-[#c10007] dark:text-[#ffa2a2]">
          {error}
        </p>
      )}
      {patterns.length === 0 ? (
        <p className="mt-4 text-sm text-[#45556c] dark:text-[#90a1b9]">{t("excludeEmpty")}</p>
      ) : (
        <ul className="mt-4 flex max-h-64 flex-col gap-1 overflow-y-auto" aria-label={t("excludeTitle")}>
          {patterns.map((pattern) => (
            <li key={pattern} className="flex items-center justify-between gap-2 rounded-xl bg-[#0000000d] py-1 pl-4 pr-1 dark:bg-[#1d293dcc]">
              <code className="min-w-0 truncate text-sm">{pattern}</code>
              <button
                type="button"
                className={`inline-flex size-9 shrink-0 cursor-pointer items-center justify-center rounded-xl ${focusRing}`}
                aria-label={tf("excludeRemove", { pattern })}
                onClick={() => setPatterns(patterns.filter((p) => p !== pattern))}
              >
                <X size={16} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <label className="mt-4 flex cursor-pointer items-center gap-3 text-sm">
        <input type="checkbox" className="size-5" checked={caches} onChange={(event) => setCaches(event.target.checked)} />
        {t("excludeCaches")}
      </label>
      <div className="mt-6 flex flex-wrap justify-end gap-3">
        <button type="button" className={secondaryBtn} onClick={onClose}>
          {t("excludeCancel")}
        </button>
        <button
          type="button"
          className={primaryBtn}
          onClick={() => {
            // A pattern typed but not yet added is kept too, or stops the save with its reason.
            const next = withDraft();
            if (!next) return;
            onSave({ patterns: next, caches });
            onClose();
          }}
        >
          {t("excludeSave")}
        </button>
      </div>
    </DialogShell>
  );
}

/** The settings menu's entry that opens the editor; nothing where the settings keep no exclusions. */
export function ExcludeSetting({ settings }: { settings: Settings }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const { exclusions, setExclusions } = settings;
  if (!exclusions || !setExclusions) return null;
  return (
    <div>
      <button type="button" className={chip(false)} onClick={() => setOpen(true)}>
        <FolderX size={18} aria-hidden="true" />
        {t("excludeMenu")}
      </button>
      {open && <ExcludeDialog exclusions={exclusions} onSave={setExclusions} onClose={() => setOpen(false)} />}
    </div>
  );
}
