import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { readStored, writeStored, type Parse } from "../utils/storage";

/** State that starts from the store and writes itself back after every change. */
export function usePersistentState<T>(key: string, initial: T, parse: Parse<T>): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState<T>(() => readStored(key, initial, parse));
  useEffect(() => {
    writeStored(key, value);
  }, [key, value]);
  return [value, setValue];
}
