// Opening a saved scan: from the file dialog or from the file the program was started on, in the
// measure chosen at that moment; a file that cannot be read is named in a toast.
import { useCallback, type RefObject } from "react";
import { BRIDGE_ERRORS, importErrorText } from "../backend/errors";
import { pickRequest } from "../components/pathDialog/request";
import type { Backend, Measure, ScanDone } from "../backend/types";
import type { ShowToast } from "../hooks/useToast";
import type { TranslationKey, TextValues } from "../utils/texts";

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface OpenScanOptions {
  backend: Backend | null;
  measure: RefObject<Measure>;
  /** The tree of `file` is the current one now. */
  onOpened: (done: ScanDone, file: string) => void;
  showToast: ShowToast;
  /** Texts in the language current when the answer arrives. */
  tf: RefObject<(key: TranslationKey, values: TextValues) => string>;
}

export function useOpenScan({ backend, measure, onOpened, showToast, tf }: OpenScanOptions) {
  const openFile = useCallback(
    async (file: string, inMeasure?: Measure) => {
      if (!backend) return;
      try {
        const done = await backend.openScan(file, inMeasure ?? measure.current);
        onOpened({ ...done, readOnly: true }, file);
      } catch (e) {
        // Taken over by what the user did next: that is on the screen now.
        if (message(e) === BRIDGE_ERRORS.cancelled) return;
        showToast(tf.current("openFailed", { error: importErrorText(message(e), tf.current) }), 8000);
      }
    },
    [backend, measure, onOpened, showToast, tf],
  );

  const pickAndOpen = useCallback(async () => {
    if (!backend) return;
    let file: string | null;
    try {
      file = await backend.pickFile("open", undefined, pickRequest("open", (key) => tf.current(key, {})));
    } catch (e) {
      showToast(tf.current("fileDialogFailed", { error: message(e) }), 6000);
      return;
    }
    if (file) await openFile(file);
  }, [backend, openFile, showToast, tf]);

  return { openFile, pickAndOpen };
}
