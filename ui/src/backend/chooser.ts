// What the page hands the folder and file pickers: the texts of the system's own chooser, and the
// page's own dialog for a host that has none (the browser mode), which browses the host's folders
// through the list_folders command.

/** The system chooser's title, buttons and file filters, in the page's language. */
export interface ChooserTexts {
  title: string;
  accept: string;
  cancel: string;
  /** The open dialog's two filters. */
  jsonFiles?: string;
  allFiles?: string;
}

export interface FolderEntry {
  name: string;
  /** A symbolic link to a folder. */
  link?: boolean;
  /** False when the name had bytes that are not UTF-8 and is shown with replacement characters. */
  exact: boolean;
}

/** list_folders' answer: the folders (and with `files`, the regular files) of one folder, sorted. */
export interface FolderListing {
  path: string;
  folders: FolderEntry[];
  files?: FolderEntry[];
  /** Only the first of them are listed. */
  more: boolean;
}

/** Lists one folder of the host; rejects with the host's text ("niet gevonden", "geen toegang", …). */
export type ListFolders = (path: string, files: boolean) => Promise<FolderListing>;

export interface PickRequest {
  texts: ChooserTexts;
  /** Where a save dialog starts. */
  folder?: string;
  /** The page's own dialog, for a host without a chooser: resolves with the path, or null when cancelled. */
  inPage?: (list: ListFolders) => Promise<string | null>;
}
