// The page's folder and file dialog, for a host that has no chooser of its own (the browser mode):
// the browser cannot see the host's folders, so the dialog browses them through list_folders, and
// a full path can be typed as well (Enter takes it). "folder" asks for a folder, "open" for an
// existing file, "save" for a new file's name, starting from the suggested one.
import { useCallback, useEffect, useId, useRef, useState, type FormEvent } from "react";
import { ArrowUp } from "lucide-react";
import type { ListFolders } from "../../backend/chooser";
import { useT } from "../../utils/i18n";
import { focusRing, iconBtn, primaryBtn, secondaryBtn } from "../../utils/styles";
import type { TranslationKey } from "../../utils/texts";
import { DialogShell } from "../DialogShell";
import { EntryList } from "./EntryList";
import { pathsFor } from "./paths";
import type { PathMode } from "./store";
import { useFolderListing, type ListingState } from "./useFolderListing";

export interface PathDialogProps {
  mode: PathMode;
  suggestedName?: string;
  list: ListFolders;
  /** The folder it opens on; the system's top folder when null. */
  start: string | null;
  /** A folder listed or chosen: where the next dialog opens. */
  onFolder: (folder: string) => void;
  /** The path chosen, or null when cancelled. */
  onDone: (path: string | null) => void;
}

const MODE_TEXTS: Record<PathMode, Record<"title" | "label" | "choose" | "list" | "empty" | "more", TranslationKey>> = {
  folder: { title: "pathFolderTitle", label: "pathFolderLabel", choose: "pathChoose", list: "pathFolders", empty: "pathNoFolders", more: "pathMoreFolders" },
  open: { title: "openSaved", label: "pathFileLabel", choose: "pathOpen", list: "pathEntries", empty: "pathNothing", more: "pathMoreEntries" },
  save: { title: "pathSaveTitle", label: "pathNewFileLabel", choose: "pathSave", list: "pathEntries", empty: "pathNothing", more: "pathMoreEntries" },
};

/** The host's refusals that the dialog words itself; other texts are shown as they come. */
const REFUSALS: Record<string, TranslationKey> = { "niet gevonden": "pathNotFound", "geen toegang": "pathDenied" };

/** How long typing pauses before the typed folder is listed. */
const TYPING_PAUSE_MS = 250;

export function PathDialog({ mode, suggestedName, list, start, onFolder, onDone }: PathDialogProps) {
  const { t, tf, platform } = useT();
  const paths = pathsFor(platform);
  const keys = MODE_TEXTS[mode];
  const forFile = mode !== "folder";
  const name = paths.fitName(suggestedName);
  const first = start ?? paths.top;
  const [value, setValue] = useState(() =>
    mode === "save" ? paths.childOf(first, name) : mode === "open" ? paths.withSep(first) : first,
  );
  // What is wrong with the typed value; and the listing whose failure typing has put aside.
  const [problem, setProblem] = useState("");
  const [putAside, setPutAside] = useState<ListingState | null>(null);
  const [atRoot, setAtRoot] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const choose = useRef<HTMLButtonElement>(null);
  const pause = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The last move into a folder takes the focus into its list once it is shown.
  const focusList = useRef(false);
  const inputId = useId();
  const listLabelId = useId();
  const { state, browse, forget, shown } = useFolderListing(list, forFile, onFolder);
  const valueRef = useRef(value);
  valueRef.current = value;

  /** The folder a typed value lists: the value itself, or the folder of the file it names. */
  const folderOf = useCallback(
    (typed: string) => (forFile ? (paths.splitFile(typed)?.folder ?? null) : paths.normalise(typed)),
    [forFile, paths],
  );

  /** Lists `path`; with `move`, the field follows and the focus goes into the list. */
  const go = useCallback(
    async (path: string | null, move: boolean) => {
      const target = path === null ? null : paths.normalise(path);
      if (target === null) return;
      clearTimeout(pause.current);
      setProblem("");
      if (move) {
        if (mode === "save") {
          // The new file keeps its name while the folder changes.
          const kept = paths.splitFile(valueRef.current.trim())?.name;
          setValue(paths.childOf(target, kept || name));
        } else setValue(mode === "open" ? paths.withSep(target) : target);
      }
      focusList.current = move;
      if (await browse(target)) setAtRoot(paths.isRoot(target));
    },
    [browse, mode, name, paths],
  );

  // Once the answer is on the screen, the focus goes where a move asked for it.
  useEffect(() => {
    if (state.kind !== "shown" && state.kind !== "failed") return;
    if (!focusList.current) return;
    focusList.current = false;
    (listRef.current?.querySelector("button") ?? input.current)?.focus();
  }, [state]);

  // The field has the focus at once, its part to type over selected; the first folder is listed.
  // (After the shell's own effect, which notes where the focus goes back to.)
  useEffect(() => {
    const field = input.current;
    if (!field) return;
    field.focus();
    if (mode === "save") {
      const at = field.value.lastIndexOf(paths.sep) + 1;
      const dot = field.value.lastIndexOf(".");
      field.setSelectionRange(at, dot > at ? dot : field.value.length);
    } else if (mode === "open") field.setSelectionRange(field.value.length, field.value.length);
    else field.select();
    void go(first, false);
    return () => {
      clearTimeout(pause.current);
      forget();
    };
    // Once, when the dialog opens.
  }, []);

  const onType = (typed: string) => {
    setValue(typed);
    setProblem("");
    setPutAside(state);
    clearTimeout(pause.current);
    const target = folderOf(typed.trim());
    if (target !== null && target !== shown.current) pause.current = setTimeout(() => void go(target, false), TYPING_PAUSE_MS);
  };

  const up = () => go(paths.parentOf(folderOf(value.trim()) ?? shown.current ?? paths.top), true);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const typed = value.trim();
    let chosen: string | null = null;
    let folder: string | null = null;
    if (forFile) {
      const parts = paths.splitFile(typed);
      if (parts === null || parts.folder === null || parts.name === "") {
        setProblem(t(parts === null ? "pathInvalid" : "pathNeedName"));
      } else {
        folder = parts.folder;
        chosen = paths.childOf(parts.folder, parts.name);
      }
    } else {
      chosen = folder = paths.normalise(typed);
      if (chosen === null) setProblem(t("pathInvalid"));
    }
    if (chosen === null || folder === null) {
      input.current?.focus();
      return;
    }
    onFolder(folder);
    onDone(chosen);
  };

  const listing = state.kind === "shown" || state.kind === "loading" ? state.listing : null;
  const refused = state.kind === "failed" && state !== putAside ? state.error : null;
  const shownProblem = problem || (refused === null ? "" : REFUSALS[refused] ? t(REFUSALS[refused]) : refused);
  const count = listing ? listing.folders.length + listing.files.length : 0;
  const note =
    state.kind === "loading"
      ? t("pathLoading")
      : state.kind === "shown"
        ? count === 0
          ? t(keys.empty)
          : listing?.more
            ? tf(keys.more, { n: count })
            : ""
        : "";
  const field =
    "box-border min-w-0 flex-1 rounded-2xl border border-[#0000001a] bg-transparent px-3 py-2.5 font-mono text-sm " +
    `text-inherit dark:border-[#ffffff1a] ${focusRing}`;

  return (
    <DialogShell title={t(keys.title)} onClose={() => onDone(null)} panelClassName="max-w-[520px]">
      <form onSubmit={submit} noValidate>
        <label htmlFor={inputId} className="mb-2 block text-[13px] text-[#45556c] dark:text-[#90a1b9]">
          {t(keys.label)}
        </label>
        <div className="flex gap-2">
          <input
            ref={input}
            id={inputId}
            name="path"
            type="text"
            autoComplete="off"
            spellCheck={false}
            className={field}
            placeholder={platform === "windows" ? (forFile ? "C:\\Users\\scan.json" : "C:\\Users") : forFile ? "/home/scan.json" : "/home"}
            value={value}
            onChange={(event) => onType(event.target.value)}
            onKeyDown={(event) => {
              const entry = event.key === "ArrowDown" ? listRef.current?.querySelector("button") : null;
              if (entry) {
                event.preventDefault();
                entry.focus();
              }
            }}
          />
          <button type="button" className={iconBtn} aria-label={t("pathUp")} title={t("pathUp")} disabled={atRoot} onClick={() => void up()}>
            <ArrowUp size={20} aria-hidden="true" />
          </button>
        </div>
        <div id={listLabelId} className="mt-3 mb-1.5 text-xs text-[#45556c] dark:text-[#90a1b9]">
          {t(keys.list)}
        </div>
        <EntryList
          labelId={listLabelId}
          folders={listing?.folders ?? []}
          files={listing?.files ?? []}
          markFolders={forFile ? paths.sep : null}
          onFolder={(entry) => listing && void go(paths.childOf(listing.path, entry), true)}
          onFile={(entry) => {
            if (!listing) return;
            setValue(paths.childOf(listing.path, entry));
            setProblem("");
            choose.current?.focus();
          }}
          onUp={() => void up()}
          input={input}
          listRef={listRef}
        />
        <p aria-live="polite" className="mt-1.5 min-h-4 text-xs text-[#45556c] dark:text-[#90a1b9]">
          {note}
        </p>
        <p role="alert" className="mt-1 min-h-[18px] text-xs text-[#e7000b] dark:text-[#ff6467]">
          {shownProblem}
        </p>
        <div className="mt-3 flex flex-wrap justify-end gap-2">
          <button type="button" className={secondaryBtn} onClick={() => onDone(null)}>
            {t("pathCancel")}
          </button>
          <button ref={choose} type="submit" className={primaryBtn}>
            {t(keys.choose)}
          </button>
        </div>
      </form>
    </DialogShell>
  );
}
