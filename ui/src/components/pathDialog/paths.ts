// Paths as the host system writes them, for the path dialog. Linux: one root, "/". Windows: a drive
// ("C:\", the letter in capitals; "C:" alone is its root too) or a share ("\\server\share"), with
// "\" between the parts ("/" is taken as "\"); the "\\?\" and "\\.\" forms are not paths to type.
import type { Platform } from "../../utils/texts";

export interface HostPaths {
  readonly sep: "/" | "\\";
  /** Where the dialog opens before anything was chosen. */
  readonly top: string;
  /** A lexically clean absolute path: no empty, "." or ".." parts, no trailing separator but on a
   *  drive's root. Null for a path that is not absolute. */
  normalise(path: string): string | null;
  isRoot(path: string): boolean;
  parentOf(path: string): string | null;
  withSep(path: string): string;
  childOf(path: string, name: string): string;
  /** A typed file path as its folder and its name; the name is empty when the path ends in a folder
   *  (a root, ".", ".."). Null for a path that is not absolute. */
  splitFile(value: string): { folder: string | null; name: string } | null;
  /** A name the system can take for a new file: no separator, control character or (on Windows)
   *  one of its reserved characters; "scan.json" when nothing (or only "." or "..") is left. */
  fitName(name: string | undefined): string;
}

interface Split {
  root: string;
  rest: string;
}

function splitLinux(path: string): Split | null {
  return path.startsWith("/") ? { root: "/", rest: path.slice(1) } : null;
}

function splitWindows(path: string): Split | null {
  const p = path.replace(/\//g, "\\");
  let m = /^([A-Za-z]):(\\|$)/.exec(p);
  if (m) return { root: m[1].toUpperCase() + ":\\", rest: p.slice(m[0].length) };
  m = /^\\\\([^\\?.][^\\]*)\\([^\\]+)(\\|$)/.exec(p);
  if (m) return { root: "\\\\" + m[1] + "\\" + m[2], rest: p.slice(m[0].length) };
  return null;
}

const UNFIT_LINUX = /[/\u0000-\u001f]/g;
const UNFIT_WINDOWS = /[/\\:*?"<>|\u0000-\u001f]/g;

function hostPaths(windows: boolean): HostPaths {
  const sep = windows ? "\\" : "/";
  const splitRoot = windows ? splitWindows : splitLinux;
  const normalise = (path: string): string | null => {
    const r = splitRoot(path);
    if (r === null) return null;
    const parts: string[] = [];
    for (const part of r.rest.split(sep)) {
      if (part === "" || part === ".") continue;
      if (part === "..") parts.pop();
      else parts.push(part);
    }
    if (parts.length === 0) return r.root;
    return (r.root.endsWith(sep) ? r.root : r.root + sep) + parts.join(sep);
  };
  const withSep = (path: string) => (path.endsWith(sep) ? path : path + sep);
  return {
    sep,
    top: windows ? "C:\\" : "/",
    normalise,
    isRoot: (path) => splitRoot(path)?.rest === "",
    parentOf: (path) => normalise(path + sep + ".."),
    withSep,
    childOf: (path, name) => withSep(path) + name,
    splitFile(value) {
      const r = splitRoot(value);
      if (r === null) return null;
      if (r.rest === "") return { folder: r.root, name: "" };
      const full = windows ? value.replace(/\//g, "\\") : value;
      const cut = full.lastIndexOf(sep);
      const name = full.slice(cut + 1);
      if (name === "" || name === "." || name === "..") return { folder: normalise(full), name: "" };
      return { folder: normalise(full.slice(0, cut) || "/"), name };
    },
    fitName(name) {
      const fit = typeof name === "string" ? name.replace(windows ? UNFIT_WINDOWS : UNFIT_LINUX, "-") : "";
      return fit === "" || fit === "." || fit === ".." ? "scan.json" : fit;
    },
  };
}

const LINUX = hostPaths(false);
const WINDOWS = hostPaths(true);

export function pathsFor(platform: Platform): HostPaths {
  return platform === "windows" ? WINDOWS : LINUX;
}
