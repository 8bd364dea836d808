// The short name the chart's centre shows for a folder given by its whole path.
import { stripTrailingSeparators } from "../utils/paths";
import type { Platform } from "../utils/texts";

/**
 * A path's last part ("/home/someone/projects" → "projects", "C:\Users\" → "Users"); a root
 * that has no last part ("/", "C:\") is shown as itself. Linux splits on "/" only: a backslash
 * is an ordinary character of a Linux name.
 */
export function folderName(path: string, platform: Platform = "windows"): string {
  const stripped = stripTrailingSeparators(path, platform);
  const cut = platform === "linux" ? stripped.lastIndexOf("/") : Math.max(stripped.lastIndexOf("/"), stripped.lastIndexOf("\\"));
  const last = cut < 0 ? "" : stripped.slice(cut + 1);
  return last === "" ? path : last;
}
