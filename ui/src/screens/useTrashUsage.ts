// What the trash holds on each drive, asked once the drive list is there: it may take a moment
// longer than the list itself, so the cards show it when it comes.
import { useEffect, useState } from "react";
import type { Backend, TrashUsage } from "../backend/types";

export function useTrashUsage(backend: Backend, ready: boolean): ReadonlyMap<string, TrashUsage> {
  const [usage, setUsage] = useState<ReadonlyMap<string, TrashUsage>>(() => new Map());
  useEffect(() => {
    if (!ready || !backend.trashUsage) return;
    let current = true;
    backend.trashUsage().then(
      (list) => {
        if (current) setUsage(new Map(list.map((u) => [u.path, u])));
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [backend, ready]);
  return usage;
}
