// The listing the path dialog shows: one folder at a time, asked of the host; an answer for a
// folder no longer asked for is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import type { FolderEntry, ListFolders } from "../../backend/chooser";

export interface Listing {
  /** The folder as the dialog wrote it (the host may answer it resolved). */
  path: string;
  folders: FolderEntry[];
  files: FolderEntry[];
  more: boolean;
}

export type ListingState =
  | { kind: "idle" }
  | { kind: "loading"; listing: Listing | null }
  | { kind: "shown"; listing: Listing }
  | { kind: "failed"; error: string };

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function useFolderListing(list: ListFolders, withFiles: boolean, onShown: (path: string) => void) {
  const [state, setState] = useState<ListingState>({ kind: "idle" });
  const asked = useRef(0);
  const shown = useRef<string | null>(null);
  useEffect(
    () => () => {
      asked.current++;
    },
    [],
  );

  /** Lists `path`; resolves once its answer is on the screen, false when a later ask took over. */
  const browse = useCallback(
    async (path: string): Promise<boolean> => {
      const ticket = ++asked.current;
      setState((s) => ({ kind: "loading", listing: s.kind === "shown" || s.kind === "loading" ? s.listing : null }));
      let next: ListingState;
      try {
        const answer = await list(path, withFiles);
        next = {
          kind: "shown",
          listing: { path, folders: answer.folders, files: withFiles ? (answer.files ?? []) : [], more: answer.more },
        };
      } catch (e) {
        next = { kind: "failed", error: message(e) };
      }
      if (ticket !== asked.current) return false;
      shown.current = next.kind === "shown" ? path : null;
      if (next.kind === "shown") onShown(path);
      setState(next);
      return true;
    },
    [list, withFiles, onShown],
  );

  /** Drops the answer of a listing still on its way. */
  const forget = useCallback(() => {
    asked.current++;
  }, []);

  return { state, browse, forget, shown };
}
