import { afterEach, describe, expect, it, vi } from "vitest";
import { categoryColor, CATEGORY_ORDER } from "./categories";
import { isDarkModeActive } from "./themes";

function systemScheme(dark: boolean) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) => ({ matches: dark && query.includes("dark"), media: query }) as MediaQueryList,
  );
}

const at = (h: number, m: number) => new Date(2026, 5, 1, h, m);

describe("isDarkModeActive", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [6, 59, true],
    [7, 0, false],
    [12, 0, false],
    [19, 59, false],
    [20, 0, true],
    [23, 59, true],
    [0, 0, true],
  ])("auto at %i:%i with a light system is dark: %s", (h, m, dark) => {
    systemScheme(false);
    expect(isDarkModeActive("auto", at(h, m))).toBe(dark);
  });

  it("auto follows a dark system at any hour; light and dark ignore the clock", () => {
    systemScheme(true);
    expect(isDarkModeActive("auto", at(12, 0))).toBe(true);
    expect(isDarkModeActive("light", at(23, 0))).toBe(false);
    systemScheme(false);
    expect(isDarkModeActive("dark", at(12, 0))).toBe(true);
  });
});

describe("categoryColor", () => {
  it.each([
    [0, "#fb7185"],
    [1, "#fb7185"],
    [2, "#fda4af"],
    [2.5, "#fecdd3"],
    [3, "#fecdd3"],
    [7, "#fecdd3"],
  ])("media ring %s in the light theme is %s", (ring, colour) => {
    expect(categoryColor("media", ring, false)).toBe(colour);
  });

  it("gives the rest block one grey per theme on every ring and deepens shades outward in the dark theme", () => {
    for (const ring of [1, 2, 3, 9]) {
      expect(categoryColor("rest", ring, false)).toBe("#cbd5e1");
      expect(categoryColor("rest", ring, true)).toBe("#475569");
    }
    expect(CATEGORY_ORDER.map((c) => categoryColor(c, 1, true))).toEqual([
      "#f43f5e",
      "#f59e0b",
      "#0ea5e9",
      "#6366f1",
      "#10b981",
      "#a855f7",
    ]);
  });
});
