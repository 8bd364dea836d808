// The demo's exclusions: the sample tree's entries whose name (or, for a pattern with "/", whose
// path below the scanned folder) a glob matches are taken out of the tree and counted instead.
import { detach, type DemoNode } from "./tree";

/** A glob as a whole-text regular expression: * and ? within one path part, [...] classes. */
export function globRegExp(pattern: string): RegExp {
  let out = "";
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === "*") out += "[^/]*";
    else if (c === "?") out += "[^/]";
    else if (c === "\\" && i + 1 < pattern.length) out += pattern[++i].replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
    else if (c === "[") {
      let j = i + 1;
      if (pattern[j] === "!" || pattern[j] === "^") j++;
      if (pattern[j] === "]") j++;
      const end = pattern.indexOf("]", j);
      if (end < 0) {
        out += "\\[";
        continue;
      }
      let body = pattern.slice(i + 1, end);
      const negate = body.startsWith("!") || body.startsWith("^");
      if (negate) body = body.slice(1);
      out += `[${negate ? "^" : ""}${body.replace(/[\\\]^]/g, "\\$&")}]`;
      i = end;
    } else out += c.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
  }
  return new RegExp(`^${out}$`);
}

/** Takes what `patterns` name out of `tree`, outermost first, and counts it as listed. */
export function leaveOut(tree: DemoNode[], patterns: string[]): { entries: number; bytes: number } {
  const names = patterns.filter((p) => !p.includes("/")).map(globRegExp);
  const paths = patterns.filter((p) => p.includes("/")).map((p) => globRegExp(p.replace(/^\/+/, "")));
  let entries = 0;
  let bytes = 0;
  const visit = (id: number, below: string) => {
    for (const child of [...tree[id].children]) {
      const node = tree[child];
      const relative = below ? `${below}/${node.name}` : node.name;
      if (names.some((r) => r.test(node.name)) || paths.some((r) => r.test(relative))) {
        entries++;
        if (!node.isDir) bytes += node.size;
        detach(tree, child);
      } else if (node.isDir) visit(child, relative);
    }
  };
  visit(0, "");
  return { entries, bytes };
}
