// The page's check of an exclude pattern, the same the native side makes before a scan: a '['
// needs its ']' (one right after the '[', or after its '!' or '^', is a member), and a '\' needs
// a character to quote.

export type PatternProblem = "empty" | "unclosed" | "trailing";

/** Why `pattern` is no usable glob, or null. */
export function patternProblem(pattern: string): PatternProblem | null {
  if (pattern === "") return "empty";
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === "\\") {
      if (i + 1 === pattern.length) return "trailing";
      i++;
    } else if (c === "[") {
      let j = i + 1;
      if (pattern[j] === "!" || pattern[j] === "^") j++;
      if (pattern[j] === "]") j++;
      const end = pattern.indexOf("]", j);
      if (end < 0) return "unclosed";
      i = end;
    }
  }
  return null;
}
