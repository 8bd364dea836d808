import { describe, expect, it } from "vitest";
import { LINUX_TEXTS, SINGULAR, TRANSLATIONS, t, tf, tn, type TranslationKey } from "./texts";

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe("text tables", () => {
  it("hold the same 212 keys with the same placeholders in both languages", () => {
    const nl = Object.keys(TRANSLATIONS.nl);
    expect(nl).toHaveLength(212);
    expect(Object.keys(TRANSLATIONS.en).sort()).toEqual([...nl].sort());
    for (const key of nl as TranslationKey[]) {
      expect(placeholders(TRANSLATIONS.en[key]!), key).toEqual(placeholders(TRANSLATIONS.nl[key]!));
    }
  });

  it("give Linux wording only for existing keys, with their placeholders", () => {
    for (const lang of ["nl", "en"] as const) {
      for (const [key, text] of Object.entries(LINUX_TEXTS[lang])) {
        expect(placeholders(text!)).toEqual(placeholders(TRANSLATIONS.nl[key as TranslationKey]!));
      }
    }
    expect(t("en", "toBin", "linux")).toBe("Move to Trash");
    expect(t("nl", "toBin", "linux")).toBe("Naar prullenbak");
    expect(t("nl", "protected", "linux")).toBe("Beschermd door het systeem");
    expect(t("en", "openExplorer", "windows")).toBe("Show in Explorer");
  });
});

describe("t", () => {
  it("falls back to Dutch when the language lacks a key", () => {
    const saved = TRANSLATIONS.en.scan;
    delete TRANSLATIONS.en.scan;
    try {
      expect(t("en", "scan")).toBe("Scannen");
    } finally {
      TRANSLATIONS.en.scan = saved;
    }
    expect(t("en", "scan")).toBe("Scan");
  });
});

describe("tf", () => {
  it.each([
    ["chartLabel", { name: "C:\\", top: "Windows", size: "12,4 GB" }, "Verdeling van C:\\: grootste is Windows, 12,4 GB"],
    ["confirm", { n: 1500 }, "Zeker weten? 1500 items"],
    ["files", {}, "{n} bestanden"],
    ["files", { name: "x", n: 3 }, "3 bestanden"],
    ["zoomInto", { name: "{n}" }, "Inzoomen op {n}"],
    ["zoomInto", { name: "$& $1" }, "Inzoomen op $& $1"],
  ] as const)("%s with %o", (key, values, expected) => {
    expect(tf("nl", key, values)).toBe(expected);
  });

  it("fills the English text and the Linux wording", () => {
    expect(tf("en", "freedToast", { n: "2,0 GB" }, "linux")).toBe("2,0 GB moved to the Trash");
    expect(tf("en", "freedToast", { n: "2,0 GB" })).toBe("2,0 GB moved to the Recycle Bin");
  });
});

describe("tn", () => {
  it.each([
    ["files", "nl", 1, "1 bestand"],
    ["files", "nl", 2, "2 bestanden"],
    ["files", "en", 1, "1 file"],
    ["files", "en", 0, "0 files"],
    ["moreItems", "nl", 1, "Nog 1 kleiner item"],
    ["moreItems", "en", 1, "1 more smaller item"],
    ["confirm", "nl", 1, "Zeker weten? 1 item"],
    ["confirm", "en", 3, "Are you sure? 3 items"],
    ["undoDone", "nl", 1, "1 item teruggezet"],
    ["undoDone", "en", 1, "1 item restored"],
    ["skipped", "nl", 1, "1 beschermd item overgeslagen"],
    ["skipped", "en", 1, "1 protected item skipped"],
  ] as const)("%s in %s for %i gives %s", (key, lang, n, text) => {
    expect(tn(lang, key, n, { n })).toBe(text);
  });

  it("has a singular for every counted text, with the same placeholders", () => {
    for (const [many, one] of Object.entries(SINGULAR)) {
      for (const lang of ["nl", "en"] as const) {
        expect(placeholders(TRANSLATIONS[lang][one]!), one).toEqual(placeholders(TRANSLATIONS[lang][many as TranslationKey]!));
      }
    }
  });
});
