// A file name on screen: isolated from the text around it, so that it can never reorder its
// neighbours, and with every character that would hide, break or reorder it shown as a small
// mark ("\n", "⟨U+202E⟩") in a quieter type than the name's own letters.
import type { ReactNode } from "react";
import { nameParts } from "../utils/visibleName";

/** The look of a mark: monospace, smaller and lighter than the name, on a faint tint of its colour. */
const MARK = "mx-px rounded-[3px] bg-current/10 px-[2px] font-mono text-[0.8em] font-normal";

/**
 * Keeps a name's letters from reordering the text around it and the text around from reordering
 * it; the name keeps the direction of its line.
 */
export const ISOLATE = "[unicode-bidi:isolate]";

/** The name's text with its marks, for an element that isolates it itself. */
export function NameMarks({ name }: { name: string }) {
  return (
    <>
      {nameParts(name).map((p, i) =>
        "text" in p ? (
          p.text
        ) : (
          // Left to right on its own, so that "\n" reads as such inside a right-to-left name.
          <span key={i} dir="ltr" data-mark={p.code.toString(16)} className={MARK}>
            {p.mark}
          </span>
        ),
      )}
    </>
  );
}

export interface VisibleNameProps {
  name: string;
  className?: string;
  testId?: string;
}

export function VisibleName({ name, className = "", testId }: VisibleNameProps) {
  return (
    <span className={`${ISOLATE} ${className}`} data-testid={testId}>
      <NameMarks name={name} />
    </span>
  );
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

export interface NamedTextProps {
  /** A text of the text table with its {placeholders} unfilled. */
  template: string;
  /** Placeholders filled with plain text. */
  values?: Record<string, string | number>;
  /** Placeholders filled with a name, shown as `VisibleName` shows it. */
  names: Record<string, string>;
}

/** A sentence of the text table with names in it, each name isolated and its hidden characters marked. */
export function NamedText({ template, values = {}, names }: NamedTextProps) {
  const out: ReactNode[] = [];
  let at = 0;
  for (const m of template.matchAll(PLACEHOLDER)) {
    const key = m[1];
    const plain = Object.prototype.hasOwnProperty.call(values, key);
    const named = Object.prototype.hasOwnProperty.call(names, key);
    if (!plain && !named) continue;
    out.push(template.slice(at, m.index));
    out.push(named ? <VisibleName key={m.index} name={names[key]} /> : String(values[key]));
    at = m.index + m[0].length;
  }
  out.push(template.slice(at));
  return <>{out}</>;
}
