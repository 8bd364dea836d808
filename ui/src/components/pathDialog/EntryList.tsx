// The folders (and files) of the folder the path dialog shows, as buttons: a folder goes into it,
// a file takes its name. Arrow keys, Home and End move through the list; Backspace goes up.
import type { KeyboardEvent, RefObject } from "react";
import { FileText, Folder } from "lucide-react";
import type { FolderEntry } from "../../backend/chooser";
import { useT } from "../../utils/i18n";
import { focusRingInset } from "../../utils/styles";
import { VisibleName } from "../VisibleName";

export interface EntryListProps {
  labelId: string;
  folders: FolderEntry[];
  files: FolderEntry[];
  /** Folder names end in the separator, to tell them from the files. */
  markFolders: string | null;
  onFolder: (name: string) => void;
  onFile: (name: string) => void;
  onUp: () => void;
  /** Where ArrowUp goes from the first entry. */
  input: RefObject<HTMLInputElement | null>;
  listRef: RefObject<HTMLUListElement | null>;
}

const entry =
  "flex w-full cursor-pointer items-center gap-2 rounded-xl px-3 py-1.5 text-left font-mono text-[13px] " +
  `hover:bg-[#0000000d] dark:hover:bg-[#ffffff12] ${focusRingInset}`;
const mark = "shrink-0 font-sans text-[11px] text-[#45556c] dark:text-[#90a1b9]";

export function EntryList({ labelId, folders, files, markFolders, onFolder, onFile, onUp, input, listRef }: EntryListProps) {
  const { t } = useT();

  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    const entries = Array.from(event.currentTarget.querySelectorAll("button"));
    const at = entries.indexOf(document.activeElement as HTMLButtonElement);
    let next = -1;
    if (event.key === "ArrowDown") next = Math.min(entries.length - 1, at + 1);
    else if (event.key === "ArrowUp") next = at <= 0 ? -1 : at - 1;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = entries.length - 1;
    else if (event.key === "Backspace") {
      event.preventDefault();
      onUp();
      return;
    } else return;
    event.preventDefault();
    if (next >= 0) entries[next].focus();
    else if (event.key === "ArrowUp") input.current?.focus();
  };

  return (
    <ul
      ref={listRef}
      aria-labelledby={labelId}
      onKeyDown={onKeyDown}
      className="h-60 overflow-y-auto rounded-2xl border border-[#0000001a] p-1 dark:border-[#ffffff1a]"
    >
      {folders.map((folder, i) => {
        const marks = [folder.link ? t("pathLink") : "", folder.exact ? "" : t("pathInexact")].filter(Boolean);
        return (
          <li key={`d${i}:${folder.name}`}>
            <button type="button" className={entry} onClick={() => onFolder(folder.name)}>
              <Folder size={16} aria-hidden="true" className="shrink-0 opacity-60" />
              <span className="min-w-0 truncate">
                <VisibleName name={folder.name} />
                {markFolders}
              </span>
              {marks.length > 0 && (
                <span className={mark}>{(folder.link ? "↪ " : "") + marks.join(", ")}</span>
              )}
            </button>
          </li>
        );
      })}
      {files.map((file, i) => (
        <li key={`f${i}:${file.name}`}>
          <button type="button" data-file="" className={`${entry} opacity-85`} onClick={() => onFile(file.name)}>
            <FileText size={16} aria-hidden="true" className="shrink-0 opacity-60" />
            <span className="min-w-0 truncate">
              <VisibleName name={file.name} />
            </span>
            {!file.exact && <span className={mark}>{t("pathInexact")}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}
