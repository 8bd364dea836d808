import { act, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAnimatedNumber } from "./useAnimatedNumber";
import { systemLanguage, useSettings } from "./useSettings";
import { LanguageProvider, useT } from "../utils/i18n";

describe("useAnimatedNumber", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("counts from the start value and continues from the shown value when the target changes", async () => {
    const { result, rerender } = renderHook(({ v }) => useAnimatedNumber(v, 1000, 0), { initialProps: { v: 100 } });
    expect(result.current).toBe(0);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    const halfway = result.current;
    expect(halfway).toBeGreaterThan(50);
    expect(halfway).toBeLessThan(100);
    rerender({ v: 0 });
    await act(async () => vi.advanceTimersByTimeAsync(20));
    expect(Math.abs(result.current - halfway)).toBeLessThan(10);
    await act(async () => vi.advanceTimersByTimeAsync(1100));
    expect(result.current).toBe(0);
  });

  it("jumps with reduced motion", () => {
    vi.spyOn(window, "matchMedia").mockImplementation(
      (q: string) => ({ matches: q.includes("reduce"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    );
    const { result, rerender } = renderHook(({ v }) => useAnimatedNumber(v, 1000, 0), { initialProps: { v: 100 } });
    expect(result.current).toBe(100);
    rerender({ v: 7 });
    expect(result.current).toBe(7);
  });
});

describe("useSettings", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function Probe() {
    useSettings();
    return null;
  }

  it("in auto mode turns dark within 60 seconds after 20:00 and when the page is shown again", async () => {
    vi.setSystemTime(new Date(2026, 5, 1, 19, 59, 30));
    render(<Probe />);
    expect(document.documentElement).not.toHaveClass("dark");
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(document.documentElement).toHaveClass("dark");

    vi.setSystemTime(new Date(2026, 5, 2, 7, 0, 0));
    act(() => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
    expect(document.documentElement).not.toHaveClass("dark");
  });

  it("falls back to the defaults for stored values outside the lists", () => {
    localStorage.setItem("app-theme-bg", "neon");
    localStorage.setItem("app-language", "de");
    const { result } = renderHook(() => useSettings());
    expect(result.current.background).toBe("pastel_clean");
    expect(result.current.language).toBe("nl");
    expect(localStorage.getItem("app-theme-bg")).toBe("pastel_clean");
  });
});

describe("useT", () => {
  it("works in Dutch outside any provider and follows the provider's language and platform", () => {
    expect(renderHook(() => useT()).result.current.t("scan")).toBe("Scannen");
    const { result } = renderHook(() => useT(), {
      wrapper: ({ children }) => (
        <LanguageProvider language="en" platform="linux">
          {children}
        </LanguageProvider>
      ),
    });
    expect(result.current.t("openExplorer")).toBe("Show in file manager");
    expect(result.current.tf("files", { n: "1,000" })).toBe("1,000 files");
  });
});

describe("systemLanguage", () => {
  it.each([
    ["nl-NL", "nl"],
    ["nl", "nl"],
    ["NL-be", "nl"],
    ["en-US", "en"],
    ["de-DE", "en"],
    ["", "en"],
  ])("gives %j as %s", (tag, language) => {
    vi.spyOn(window.navigator, "language", "get").mockReturnValue(tag);
    expect(systemLanguage()).toBe(language);
  });
});
