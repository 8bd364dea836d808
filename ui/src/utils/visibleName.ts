// File names as they may be shown: the characters that would hide, break or reorder a name on
// screen are replaced with a visible mark, so "abc<U+202E>txt.exe" cannot pass for "abcexe.txt"
// and "new<LF>line" cannot pass for "new line". Only what is shown changes; every action keeps
// using the name exactly as the file system gave it.
//
// Which characters become marks:
// - every control character: C0 (U+0000–U+001F), DEL (U+007F) and C1 (U+0080–U+009F);
// - the line and paragraph separators U+2028 and U+2029, which break a line as a newline does;
// - every format character (\p{Cf}): the bidirectional controls (U+061C, U+200E, U+200F,
//   U+202A–U+202E, U+2066–U+2069), the zero-width space U+200B, the word joiner and the invisible
//   operators U+2060–U+2064, U+FEFF, the soft hyphen U+00AD, the Mongolian vowel separator, the
//   interlinear annotation and tag characters, and the rest of the category;
// - lone surrogates, which no name can display.
// Three kinds of format character are real text and stay as they are:
// - the zero-width non-joiner U+200C and joiner U+200D between two letters or marks of a script
//   whose letters join or form conjuncts (Arabic-script and Brahmic scripts and a few others:
//   JOINING_SCRIPTS), or right after a combining mark of such a script (a virama: the joiner
//   picks the half or final form of the consonant before it, as in Malayalam "അവന്‍" at the
//   end of a word); Persian "می‌خواهم" holds a non-joiner, Sinhala "ශ්‍රී" a joiner. Between
//   Latin letters, at either end of a name, next to a space, a digit or another joiner they
//   change nothing on screen and only disguise the name, so they are marked;
// - the joiner U+200D inside an emoji sequence: after a pictograph, a skin-tone modifier or the
//   emoji variation selector U+FE0F, and before a pictograph ("👩‍💻", "🏳️‍🌈");
// - tag characters in an emoji tag sequence: after the black flag U+1F3F4, closed by the
//   cancel tag U+E007F (the flags of England, Scotland and Wales);
// - the prepended concatenation marks (U+0600–U+0605, U+06DD, U+070F, U+0890, U+0891, U+08E2,
//   U+110BD, U+110CD), which are drawn as visible signs.
// The replacement character U+FFFD, which the native side puts for bytes that were not UTF-8,
// is an ordinary visible character and stays. So do variation selectors, spaces of every width
// and the Hangul fillers: they belong to legitimate text, and a space shows as a gap.

/** A run of the name's own text, or one hidden character shown as a mark. */
export type NamePart = { text: string } | { mark: string; code: number };

const NAMED: Record<number, string> = { 0x09: "\\t", 0x0a: "\\n", 0x0d: "\\r" };

const CONTROL = /^\p{Cc}$/u;
const FORMAT = /^\p{Cf}$/u;
const SURROGATE = /^\p{Cs}$/u;
const LETTER_OR_MARK = /^[\p{L}\p{M}]$/u;
const MARK = /^\p{M}$/u;
const PICTOGRAPH = /^\p{Extended_Pictographic}$/u;
const EMOJI_MODIFIER = /^\p{Emoji_Modifier}$/u;

const ZWNJ = 0x200c;
const ZWJ = 0x200d;
const VS16 = 0xfe0f;
const BLACK_FLAG = 0x1f3f4;
const CANCEL_TAG = 0xe007f;

/** Scripts in which the joiners change how letters are drawn. */
const JOINING_SCRIPTS = [
  "Arabic", "Syriac", "Nko", "Mongolian", "Adlam", "Hanifi_Rohingya", "Manichaean", "Psalter_Pahlavi",
  "Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya", "Tamil", "Telugu", "Kannada", "Malayalam",
  "Sinhala", "Tibetan", "Myanmar", "Khmer", "Tai_Tham", "Balinese", "Javanese",
];
/** One class of them; a script the engine does not know is left out rather than break the page. */
const JOINING = new RegExp(
  `^[${JOINING_SCRIPTS.filter(knownScript).map((s) => `\\p{Script_Extensions=${s}}`).join("")}]$`,
  "u",
);

function knownScript(script: string): boolean {
  try {
    new RegExp(`\\p{Script_Extensions=${script}}`, "u");
    return true;
  } catch {
    return false;
  }
}

const PREPENDED = new Set([0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06dd, 0x070f, 0x0890, 0x0891, 0x08e2, 0x110bd, 0x110cd]);

const isTag = (c: number) => c >= 0xe0020 && c <= 0xe007e;
const code = (ch: string | undefined) => (ch === undefined ? -1 : ch.codePointAt(0)!);
const joiningLetter = (ch: string | undefined) => ch !== undefined && LETTER_OR_MARK.test(ch) && JOINING.test(ch);

function emojiBefore(ch: string | undefined): boolean {
  return ch !== undefined && (PICTOGRAPH.test(ch) || EMOJI_MODIFIER.test(ch) || code(ch) === VS16);
}

/**
 * Whether the joiner at `i` joins: between letters of a joining script, after a combining mark of
 * one, or inside an emoji sequence.
 */
function joins(chars: readonly string[], i: number): boolean {
  const before = chars[i - 1];
  const after = chars[i + 1];
  if (joiningLetter(before) && (joiningLetter(after) || MARK.test(before!))) return true;
  return code(chars[i]) === ZWJ && emojiBefore(before) && after !== undefined && PICTOGRAPH.test(after);
}

/** Indexes of tag characters that form emoji tag sequences (black flag, tags, cancel tag). */
function emojiTags(chars: readonly string[]): Set<number> {
  const kept = new Set<number>();
  for (let i = 0; i < chars.length; i++) {
    if (code(chars[i]) !== BLACK_FLAG) continue;
    let j = i + 1;
    while (j < chars.length && isTag(code(chars[j]))) j++;
    if (j > i + 1 && code(chars[j]) === CANCEL_TAG) {
      for (let k = i + 1; k <= j; k++) kept.add(k);
      i = j;
    }
  }
  return kept;
}

function hidden(chars: readonly string[], i: number, tags: Set<number>): boolean {
  const ch = chars[i];
  const c = code(ch);
  if (CONTROL.test(ch) || c === 0x2028 || c === 0x2029 || SURROGATE.test(ch)) return true;
  if (!FORMAT.test(ch)) return false;
  if (c === ZWNJ || c === ZWJ) return !joins(chars, i);
  if (PREPENDED.has(c)) return false;
  return !tags.has(i);
}

/** The mark shown for one hidden character: "\n", "\t", "\r", or its code point as ⟨U+202E⟩. */
export function markOf(c: number): string {
  return NAMED[c] ?? `⟨U+${c.toString(16).toUpperCase().padStart(4, "0")}⟩`;
}

/** A name cut into runs of its own text and marks for its hidden characters, in order. */
export function nameParts(name: string): NamePart[] {
  const parts: NamePart[] = [];
  // Plain names are by far the most: no splitting for them.
  if (!/[\p{Cc}\p{Cf}\p{Cs}\u2028\u2029]/u.test(name)) return name === "" ? parts : [{ text: name }];
  const chars = Array.from(name);
  const tags = emojiTags(chars);
  let run = "";
  chars.forEach((ch, i) => {
    if (!hidden(chars, i, tags)) {
      run += ch;
      return;
    }
    if (run) parts.push({ text: run });
    run = "";
    const c = code(ch);
    parts.push({ mark: markOf(c), code: c });
  });
  if (run) parts.push({ text: run });
  return parts;
}

/**
 * The name as plain text with its hidden characters written as marks: for places that take a
 * string (a tooltip, an accessible name, a canvas label). The result has no hidden characters
 * left, so applying it twice changes nothing.
 */
export function visibleName(name: string): string {
  const parts = nameParts(name);
  if (parts.length === 1 && "text" in parts[0]) return parts[0].text;
  return parts.map((p) => ("text" in p ? p.text : p.mark)).join("");
}
