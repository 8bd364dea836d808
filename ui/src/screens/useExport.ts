// The results screen's export: a file name asked for in the save dialog, then the whole tree
// written there, with a toast of where it went or why it did not.
import { useCallback, useRef } from "react";
import { BRIDGE_ERRORS } from "../backend/errors";
import type { Backend } from "../backend/types";
import { pickRequest } from "../components/pathDialog/request";
import { rememberFolder } from "../components/pathDialog/store";
import type { ShowToast } from "../hooks/useToast";
import { readStored, writeStored } from "../utils/storage";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import type { TranslationKey } from "../utils/texts";

const pad = (n: number) => String(n).padStart(2, "0");

/** "<root name>-<yyyy-mm-dd>.json": the last name of the scanned path (the drive letter, or "root"
 *  for "/"), with characters that no file name may hold replaced. */
export function exportName(rootPath: string, now = new Date()): string {
  const trimmed = rootPath.replace(/[\\/]+$/, "");
  const last = trimmed.split(/[\\/]/).pop() ?? "";
  const base = (last.replace(/:$/, "") || "root").replace(/[\\/:*?"<>|\u0000-\u001f]/g, "-");
  return `${base}-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.json`;
}

/** Where the last export went, so that the next one starts there. */
export const EXPORT_FOLDER_KEY = "app-export-folder";
const parseFolder = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

/** The folder of a written file: everything before its last separator ("C:\" for a file in a root). */
export function folderOfFile(path: string): string | null {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (at < 0) return null;
  const folder = path.slice(0, at);
  if (folder === "") return path.slice(0, 1);
  return /^[A-Za-z]:$/.test(folder) ? folder + path[at] : folder;
}

/** Where the save dialog starts: the folder of the last export, else the user's documents folder;
 *  never the scanned folder, where the file would count as growth in the next scan. */
async function startFolder(backend: Backend): Promise<string | undefined> {
  const last = readStored<string | undefined>(EXPORT_FOLDER_KEY, undefined, parseFolder);
  if (last) return last;
  const documents = await backend.documentsFolder?.().catch(() => null);
  return documents ?? undefined;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The native side's refusals of an export that the page words itself; other texts stand as they are. */
const EXPORT_REFUSALS: Record<string, TranslationKey> = {
  [BRIDGE_ERRORS.exists]: "exportExists",
  [BRIDGE_ERRORS.notFound]: "exportNoFolder",
};

export function useExport(backend: Backend, rootPath: string, scanId: number, showToast: ShowToast) {
  const { t, tf, language, units } = useT();
  const busy = useRef(false);
  return useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      let file: string | null;
      try {
        const name = exportName(rootPath);
        const folder = await startFolder(backend);
        // The page's own dialog starts where the last one was; the system's takes the folder along.
        if (folder) rememberFolder(folder);
        file = await backend.pickFile("save", name, { ...pickRequest("save", t, name), folder });
      } catch (e) {
        showToast(tf("fileDialogFailed", { error: message(e) }), 6000);
        return;
      }
      if (!file) return;
      try {
        const written = await backend.exportScan(file, scanId);
        const folder = folderOfFile(written.path);
        if (folder) writeStored(EXPORT_FOLDER_KEY, folder);
        showToast(tf("exportDone", { path: written.path, size: formatBytes(written.bytes, language, units) }), 6000);
      } catch (e) {
        const text = message(e);
        const refusal = EXPORT_REFUSALS[text];
        showToast(tf("exportFailed", { error: refusal ? t(refusal) : text }), 6000);
      }
    } finally {
      busy.current = false;
    }
  }, [backend, rootPath, scanId, showToast, t, tf, language, units]);
}
