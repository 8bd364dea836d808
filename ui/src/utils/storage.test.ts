import { describe, expect, it } from "vitest";
import { oneOf, readStored, writeStored } from "./storage";

const parseMode = oneOf(["light", "dark", "auto"] as const);

function memoryStore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    store: () => ({
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
    }),
  };
}

const throwing = () => {
  throw new DOMException("blocked", "SecurityError");
};

describe("readStored", () => {
  it.each([
    ["missing key", {}, "auto"],
    ["bare text", { m: "dark" }, "dark"],
    ["JSON text", { m: '"dark"' }, "dark"],
    ["corrupt JSON", { m: '{"dark' }, "auto"],
    ["value outside the list", { m: "sepia" }, "auto"],
    ["JSON of another type", { m: "42" }, "auto"],
    ["JSON null", { m: "null" }, "auto"],
  ])("%s", (_name, stored, expected) => {
    expect(readStored("m", "auto", parseMode, memoryStore(stored).store)).toBe(expected);
  });

  it("returns the fallback when the store cannot be reached or read", () => {
    expect(readStored("m", "auto", parseMode, throwing)).toBe("auto");
    const failingGet = () => ({ getItem: throwing, setItem: () => {} });
    expect(readStored("m", "auto", parseMode, failingGet)).toBe("auto");
  });

  it("reads the real local storage by default", () => {
    localStorage.setItem("app-theme-mode", "light");
    expect(readStored("app-theme-mode", "auto", parseMode)).toBe("light");
  });
});

describe("writeStored", () => {
  it("stores strings bare and other values as JSON", () => {
    const { data, store } = memoryStore();
    expect(writeStored("a", "auto", store)).toBe(true);
    expect(writeStored("b", { x: 1 }, store)).toBe(true);
    expect(data.get("a")).toBe("auto");
    expect(data.get("b")).toBe('{"x":1}');
  });

  it("gives false when the store is full or blocked", () => {
    const full = () => ({
      getItem: () => null,
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
    });
    expect(writeStored("a", "x", full)).toBe(false);
    expect(writeStored("a", "x", throwing)).toBe(false);
  });
});
