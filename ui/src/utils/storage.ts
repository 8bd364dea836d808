// A small store over local storage that never throws: corrupt, blocked or full storage falls back.

/** Turns a decoded stored value into an accepted one, or undefined to reject it. */
export type Parse<T> = (value: unknown) => T | undefined;

type Store = Pick<Storage, "getItem" | "setItem">;

function defaultStore(): Store {
  // Reading window.localStorage itself throws when storage is blocked.
  return window.localStorage;
}

/** The stored value accepted by `parse`, or `fallback` when missing, rejected or unreadable. */
export function readStored<T>(key: string, fallback: T, parse: Parse<T>, store: () => Store = defaultStore): T {
  try {
    const raw = store().getItem(key);
    if (raw === null) return fallback;
    let value: unknown;
    try {
      value = JSON.parse(raw);
    } catch {
      value = raw;
    }
    const accepted = parse(value);
    return accepted === undefined ? fallback : accepted;
  } catch {
    return fallback;
  }
}

/** Stores strings as bare text and anything else as JSON; false when the store refused. */
export function writeStored(key: string, value: unknown, store: () => Store = defaultStore): boolean {
  try {
    const text = typeof value === "string" ? value : JSON.stringify(value);
    if (text === undefined) return false;
    store().setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** A parse function that accepts exactly the given strings. */
export function oneOf<T extends string>(allowed: readonly T[]): Parse<T> {
  return (value) => (typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : undefined);
}
