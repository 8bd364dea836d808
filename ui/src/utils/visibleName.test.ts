import { describe, expect, it } from "vitest";
import { nameParts, visibleName } from "./visibleName";

describe("visibleName", () => {
  // name → what is shown; a name shown as itself is real text.
  const cases: [string, string, string][] = [
    ["plain name", "report.pdf", "report.pdf"],
    ["right-to-left override", "abc\u202Etxt.exe", "abc⟨U+202E⟩txt.exe"],
    ["newline", "new\nline", "new\\nline"],
    ["tab and carriage return", "a\tb\rc", "a\\tb\\rc"],
    ["NUL, escape and DEL", "\u0000\u001b[31m\u007f", "⟨U+0000⟩⟨U+001B⟩[31m⟨U+007F⟩"],
    ["C1 controls, NEL among them", "a\u0085b\u009bc", "a⟨U+0085⟩b⟨U+009B⟩c"],
    ["line and paragraph separators", "a\u2028b\u2029c", "a⟨U+2028⟩b⟨U+2029⟩c"],
    ["Arabic letter mark", "a\u061Cb", "a⟨U+061C⟩b"],
    ["LRM and RLM", "\u200Ea\u200F", "⟨U+200E⟩a⟨U+200F⟩"],
    ["embeddings, overrides and their end", "\u202A\u202B\u202C\u202D", "⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩"],
    ["isolates", "\u2066a\u2067b\u2068c\u2069", "⟨U+2066⟩a⟨U+2067⟩b⟨U+2068⟩c⟨U+2069⟩"],
    ["zero-width space", "inv\u200Boice.pdf", "inv⟨U+200B⟩oice.pdf"],
    ["word joiner and invisible operators", "a\u2060b\u2062c", "a⟨U+2060⟩b⟨U+2062⟩c"],
    ["byte order mark", "\uFEFFname", "⟨U+FEFF⟩name"],
    ["soft hyphen", "pay\u00ADroll", "pay⟨U+00AD⟩roll"],
    ["Mongolian vowel separator", "a\u180Eb", "a⟨U+180E⟩b"],
    ["language tag", "a\u{E0001}b", "a⟨U+E0001⟩b"],
    ["lone surrogate", "a\uD800b", "a⟨U+D800⟩b"],
    // Joiners: text where they join, marks where they only hide.
    ["ZWNJ in a Persian word", "می\u200Cخواهم", "می\u200Cخواهم"],
    ["ZWJ in a Sinhala conjunct", "ශ්\u200Dරී", "ශ්\u200Dරී"],
    ["ZWNJ after a Devanagari virama", "क्\u200Cष", "क्\u200Cष"],
    ["ZWJ after a Malayalam virama, ending a word", "അവന്\u200D.txt", "അവന്\u200D.txt"],
    ["ZWJ after a Latin combining accent", "e\u0301\u200D.txt", "e\u0301⟨U+200D⟩.txt"],
    ["ZWJ between Latin letters", "rep\u200Dort", "rep⟨U+200D⟩ort"],
    ["ZWNJ between Latin letters", "rep\u200Cort", "rep⟨U+200C⟩ort"],
    ["ZWNJ at the end of a Persian word", "می\u200C", "می⟨U+200C⟩"],
    ["ZWNJ before a space", "می\u200C خ", "می⟨U+200C⟩ خ"],
    ["doubled ZWNJ", "ی\u200C\u200Cخ", "ی⟨U+200C⟩⟨U+200C⟩خ"],
    ["ZWJ at the start", "\u200Dname", "⟨U+200D⟩name"],
    // Emoji sequences.
    ["family", "👨\u200D👩\u200D👧", "👨\u200D👩\u200D👧"],
    ["skin tone before the joiner", "👩🏽\u200D💻", "👩🏽\u200D💻"],
    ["rainbow flag with VS16", "🏳\uFE0F\u200D🌈", "🏳\uFE0F\u200D🌈"],
    ["ZWJ after an emoji, before a letter", "👩\u200Dx", "👩⟨U+200D⟩x"],
    ["ZWJ after a letter, before an emoji", "x\u200D👩", "x⟨U+200D⟩👩"],
    ["flag of England", "🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}", "🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}"],
    ["tags without the black flag", "a\u{E0067}\u{E007F}", "a⟨U+E0067⟩⟨U+E007F⟩"],
    ["tags after the flag, never cancelled", "🏴\u{E0067}\u{E0062}", "🏴⟨U+E0067⟩⟨U+E0062⟩"],
    // Visible text that stays.
    ["replacement character for bytes that were not UTF-8", "caf\uFFFD.txt", "caf\uFFFD.txt"],
    ["Arabic number sign, drawn as a sign", "\u0600١٢", "\u0600١٢"],
    ["Hebrew and Arabic letters", "שלום مرحبا", "שלום مرحبا"],
    ["emoji with VS16 and a keycap", "❤\uFE0F1\uFE0F\u20E3", "❤\uFE0F1\uFE0F\u20E3"],
    ["no-break and ideographic spaces", "a\u00A0b\u3000c", "a\u00A0b\u3000c"],
    ["combining accent", "e\u0301", "e\u0301"],
    ["empty name", "", ""],
  ];

  it.each(cases)("%s", (_label, name, shown) => {
    expect(visibleName(name)).toBe(shown);
  });

  it("leaves nothing hidden, so escaping twice gives the same", () => {
    for (const [, , shown] of cases) expect(visibleName(shown)).toBe(shown);
  });

  it("cuts a name into its text and one mark per hidden character, with the character's code", () => {
    expect(nameParts("abc\u202Etxt.exe")).toEqual([{ text: "abc" }, { mark: "⟨U+202E⟩", code: 0x202e }, { text: "txt.exe" }]);
    expect(nameParts("\n\n")).toEqual([
      { mark: "\\n", code: 10 },
      { mark: "\\n", code: 10 },
    ]);
    expect(nameParts("plain")).toEqual([{ text: "plain" }]);
    expect(nameParts("")).toEqual([]);
  });
});
