// The request a pick carries: the system chooser's texts in the page's language, and the page's own
// dialog for a host that has no chooser.
import type { PickRequest } from "../../backend/chooser";
import type { TranslationKey } from "../../utils/texts";
import { askPath, type PathMode } from "./store";

export function pickRequest(mode: PathMode, t: (key: TranslationKey) => string, suggestedName?: string): PickRequest {
  const texts =
    mode === "folder"
      ? { title: t("chooserFolderTitle"), accept: t("pathChoose"), cancel: t("pathCancel") }
      : mode === "open"
        ? {
            title: t("openSaved"),
            accept: t("pathOpen"),
            cancel: t("pathCancel"),
            jsonFiles: t("chooserJsonFiles"),
            allFiles: t("chooserAllFiles"),
          }
        : { title: t("pathSaveTitle"), accept: t("pathSave"), cancel: t("pathCancel") };
  return { texts, inPage: (list) => askPath({ mode, suggestedName, list }) };
}
