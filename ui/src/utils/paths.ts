// Path helpers for the two platforms the page runs on.
import type { Platform } from "./texts";

/** The path without trailing separators; the path itself when nothing would be left ("/" stays "/"). */
export function stripTrailingSeparators(path: string, platform: Platform = "windows"): string {
  const stripped = platform === "linux" ? path.replace(/\/+$/, "") : path.replace(/[\\/]+$/, "");
  return stripped === "" ? path : stripped;
}

/** Joins a crumb path: the first part as is, each further one after a single separator. */
export function joinPath(parts: readonly string[], platform: Platform = "windows"): string {
  if (parts.length === 0) return "";
  const sep = platform === "linux" ? "/" : "\\";
  const trailing = platform === "linux" ? /\/+$/ : /[\\/]+$/;
  let result = parts[0];
  for (let i = 1; i < parts.length; i++) result = result.replace(trailing, "") + sep + parts[i];
  return result;
}
