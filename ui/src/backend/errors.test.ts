import { describe, expect, it } from "vitest";
import { importErrorText, parseImportError } from "./errors";
import { tf, type Language } from "../utils/texts";

const worded = (error: string, language: Language) => importErrorText(error, (key, values) => tf(language, key, values));

describe("an import failure from the native side", () => {
  it.each([
    ["import:expected_number_or_folder:1:1", "regel 1, kolom 1: verwachtte een getal of een map", "line 1, column 1: expected a number or a folder"],
    ["import:negative_number:4:2:asize", 'regel 4, kolom 2: negatief getal bij "asize"', 'line 4, column 2: negative number at "asize"'],
    ["import:not_a_file:0:0", "geen bestand", "not a regular file"],
    ["import:too_large:0:0:2500000000", "te groot: de scan heeft meer dan 2500 MB geheugen nodig", "too large: the scan needs more than 2500 MB of memory"],
    ["import:some_new_kind:2:9", "regel 2, kolom 9: onbekende fout (some_new_kind)", "line 2, column 9: unknown error (some_new_kind)"],
  ])("%s reads in Dutch and in English", (code, dutch, english) => {
    expect(worded(code, "nl")).toBe(dutch);
    expect(worded(code, "en")).toBe(english);
  });

  it("leaves any other error text as it came, and reads the code's parts", () => {
    expect(worded("niet gevonden", "en")).toBe("niet gevonden");
    expect(worded("import:expected_colon:x:1", "en")).toBe("import:expected_colon:x:1");
    expect(parseImportError("import:not_whole_number:3:17:dsize")).toEqual({ kind: "not_whole_number", line: 3, column: 17, detail: "dsize" });
    expect(parseImportError("import:ends_early:3:12")).toEqual({ kind: "ends_early", line: 3, column: 12 });
  });
});
