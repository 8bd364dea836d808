// The host's bridge object: the one global the native program puts on the page before any script runs.
import type { ChooserTexts } from "./chooser";

export interface HostBridge {
  /** "linux" on our machines; the demo backend behaves as "windows". */
  readonly platform: "linux" | "windows";
  /** Runs one bridge command; resolves with its JSON result, rejects with its error text (a string). */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a native event ("scan-progress", "scan-done", "scan-error", "reveal-failed"); resolves, once the
   *  subscription is in place, to a function that ends it. The callback gets the parsed JSON payload. */
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
  /** "page" where the host has no folder or file dialog (the browser mode): the page shows its own,
   *  browsing with the list_folders command. */
  readonly dialogs?: "page";
  /** The system's folder dialog, titled and labelled with `texts`: resolves with one absolute folder
   *  path, or null when cancelled. */
  pickFolder?(texts?: ChooserTexts): Promise<string | null>;
  /** The system's file dialog: "open" picks an existing file, "save" names a new one (offering
   *  `suggestedName`, starting in `folder` when that is an existing folder, else in the user's
   *  documents folder); resolves with an absolute path, or null when cancelled. */
  pickFile?(mode: "open" | "save", suggestedName?: string, texts?: ChooserTexts, folder?: string): Promise<string | null>;
  /** Opens an http, https, mailto or tel address in the default handler; rejects otherwise. */
  openUrl(url: string): Promise<void>;
}

declare global {
  interface Window {
    tallyrootHost?: HostBridge;
  }
}
