// The page's own lock marks: places it will not offer for the Recycle Bin or Trash.
// The native side decides what it actually refuses; these rules only mark rows beforehand.
import type { Platform } from "./texts";

const WINDOWS_RULES: readonly RegExp[] = [
  /^[a-z]:\\?$/i, // a drive root
  /^[a-z]:\\windows(\\|$)/i, // the Windows folder and everything in it
  /^[a-z]:\\program files( \(x86\))?$/i, // the two program folders themselves
  /^[a-z]:\\programdata$/i, // the program data folder itself
  /^[a-z]:\\users\\[^\\]+$/i, // every profile folder itself
  /\\\$recycle\.bin(\\|$)/i, // Recycle Bin folders and their contents
  /^\/$/, // a Unix-style root
];

const LINUX_SYSTEM_TREES = ["/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr", "/var/lib"];
const LINUX_SYSTEM_FOLDERS = ["/home", "/media", "/mnt", "/opt", "/root", "/srv", "/tmp", "/var", "/var/log"];

function isProtectedLinux(path: string): boolean {
  const p = path.length > 1 ? path.replace(/\/+$/, "") || "/" : path;
  if (p === "/") return true;
  if (LINUX_SYSTEM_TREES.some((top) => p === top || p.startsWith(top + "/"))) return true;
  if (LINUX_SYSTEM_FOLDERS.includes(p)) return true;
  if (/^\/home\/[^/]+$/.test(p)) return true; // every user's home folder itself
  // Trash folders and everything in them.
  if (/\/\.Trash(-[^/]*)?(\/|$)/.test(p)) return true;
  if (/\/\.local\/share\/Trash(\/|$)/.test(p)) return true;
  return false;
}

/** Whether the row with this full path gets a lock and a disabled basket button. */
export function isProtectedPath(path: string, platform: Platform = "windows"): boolean {
  if (platform === "linux") return isProtectedLinux(path);
  return WINDOWS_RULES.some((rule) => rule.test(path));
}
