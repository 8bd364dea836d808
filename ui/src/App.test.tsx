import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import type { Backend, ScanDone } from "./backend/types";
import { flushTimers } from "../test/flush";

// The page runs without the host here, so the shell drives the demo backend.

async function startApp() {
  render(<App />);
  await flushTimers(50);
  await flushTimers(1000);
}

// The shell's screen on a given backend, with fixed light Dutch settings.
async function startScreen(backend: Backend) {
  const { Screen } = await import("./Screen");
  const settings = {
    language: "nl",
    setLanguage: () => {},
    mode: "light",
    setMode: () => {},
    background: "pastel_clean",
    setBackground: () => {},
    measure: "disk",
    setMeasure: () => {},
  } as const;
  render(<Screen backend={backend} settings={settings} />);
  await flushTimers(1000);
}

async function startScanOfC() {
  fireEvent.click(screen.getByRole("button", { name: "Scannen" }));
  await flushTimers(0);
}

const toast = () => document.querySelector('[role="status"][aria-live="polite"].fixed');

describe("app shell", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows the home screen with the demo drives in Dutch and writes the default settings", async () => {
    await startApp();
    const list = screen.getByRole("list", { name: "Kies een schijf" });
    const cards = within(list).getAllByRole("button");
    expect(cards.map((c) => c.textContent?.match(/^[^(]+\([A-Z]:\)/)?.[0] ?? c.textContent)).toEqual([
      "Windows (C:)",
      "Data (D:)",
      "USB-stick (E:)",
      "Map kiezenScan één map",
      "Opgeslagen scan openenJSON van Tallyroot, ncdu of gdu",
    ]);
    expect(cards[0]).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("Voorbeeld met voorbeeldgegevens")).toBeInTheDocument();
    expect(localStorage.getItem("app-language")).toBe("nl");
    expect(localStorage.getItem("app-theme-mode")).toBe("auto");
    expect(localStorage.getItem("app-theme-bg")).toBe("pastel_clean");
    expect(localStorage.getItem("app-size-measure")).toBe("disk");
    expect(localStorage.getItem("app-follow-changes")).toBe("false");
    expect(document.documentElement.dataset.theme).toBe("pastel_clean");
  });

  it("runs scan, progress and done into the results screen", async () => {
    await startApp();
    await startScanOfC();
    expect(screen.getByRole("heading", { name: "Bezig met scannen" })).toBeInTheDocument();
    await flushTimers(800);
    const current = screen.getByTestId("scan-current").textContent ?? "";
    expect(current.startsWith("C:\\")).toBe(true);
    await flushTimers(2500);
    expect(screen.getByRole("region", { name: "Resultaat" })).toBeInTheDocument();
  });

  it("stops a scan with the toast that names it, and a late event changes nothing", async () => {
    await startApp();
    await startScanOfC();
    await flushTimers(400);
    fireEvent.click(screen.getByRole("button", { name: "Stoppen" }));
    await flushTimers(0);
    expect(screen.getByRole("list", { name: "Kies een schijf" })).toBeInTheDocument();
    expect(toast()).toHaveTextContent(/^Scan gestopt: C:\\$/);
    await flushTimers(4000);
    expect(screen.queryByRole("region", { name: "Resultaat" })).toBeNull();
    expect(screen.getByRole("list", { name: "Kies een schijf" })).toBeInTheDocument();
    expect(toast()).toBeEmptyDOMElement();
  });

  it("ignores progress and done of a scan whose subscription ended", async () => {
    const { createDemoBackend } = await import("./backend/demo");
    const backend = createDemoBackend();
    const handlers: { onDone?: (d: unknown) => void } = {};
    const realStart = backend.startScan;
    backend.startScan = async (path, h) => {
      handlers.onDone = h.onDone as (d: unknown) => void;
      return realStart(path, h);
    };
    await startScreen(backend);
    await startScanOfC();
    fireEvent.click(screen.getByRole("button", { name: "Stoppen" }));
    await flushTimers(0);
    act(() => handlers.onDone?.({ rootId: 0, path: "C:\\", size: 1, files: 1, dirs: 1, denied: 0, elapsedMs: 1, scanId: 1 }));
    await flushTimers(100);
    expect(screen.queryByRole("region", { name: "Resultaat" })).toBeNull();
    expect(screen.getByRole("list", { name: "Kies een schijf" })).toBeInTheDocument();
  });

  it("ends the subscriptions of a scan that finished before startScan answered", async () => {
    const { createDemoBackend } = await import("./backend/demo");
    const backend = createDemoBackend();
    const end = vi.fn();
    backend.startScan = async (path, h) => {
      h.onDone({ rootId: 0, path, size: 10, files: 1, dirs: 1, denied: 0, elapsedMs: 5, scanId: 1, measure: "disk" });
      return end;
    };
    await startScreen(backend);
    await startScanOfC();
    await flushTimers(10);
    expect(end).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["notFound", "Deze map bestaat niet (meer)."],
    ["tooMany", "Deze map bevat te veel items om te tellen."],
  ])("goes home on the scan error %s and shows its toast for 5 seconds", async (code, text) => {
    const { createDemoBackend } = await import("./backend/demo");
    const backend = createDemoBackend();
    const end = vi.fn();
    backend.startScan = async (_path, h) => {
      setTimeout(() => h.onError(code), 100);
      return end;
    };
    await startScreen(backend);
    await startScanOfC();
    await flushTimers(150);
    expect(end).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("list", { name: "Kies een schijf" })).toBeInTheDocument();
    expect(toast()).toHaveTextContent(text);
    await flushTimers(4800);
    expect(toast()).toHaveTextContent(text);
    await flushTimers(300);
    expect(toast()).toBeEmptyDOMElement();
  });

  it("gives a rescan that ends at once with the same path and time a fresh results screen and basket", async () => {
    const { createDemoBackend } = await import("./backend/demo");
    const backend = createDemoBackend();
    const realStart = backend.startScan;
    let first: ScanDone | undefined;
    // The first scan builds the demo tree; the rescan reports the very same result 10 ms later.
    backend.startScan = async (path, h) => {
      if (!first) return realStart(path, { ...h, onDone: (d) => h.onDone((first = { ...d, elapsedMs: 0 })) });
      setTimeout(() => h.onDone(first!), 10);
      return () => {};
    };
    await startScreen(backend);
    await startScanOfC();
    await flushTimers(3000);
    fireEvent.click(screen.getAllByRole("button", { name: "Toevoegen aan opruimlijst" })[0]);
    expect(screen.getByRole("button", { name: "Opruimlijst openen (1)" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Opnieuw scannen" }));
    await flushTimers(20);
    // The old screen may still be leaving; the entering one comes after it and starts empty.
    const baskets = screen.getAllByRole("button", { name: /^Opruimlijst openen/ });
    expect(baskets.at(-1)).toHaveAccessibleName("Opruimlijst openen (0)");
  });

  it("replaces a toast at once and the first toast's timer leaves the second alone", async () => {
    await startApp();
    await startScanOfC();
    fireEvent.click(screen.getByRole("button", { name: "Stoppen" }));
    await flushTimers(2000);
    await startScanOfC();
    fireEvent.click(screen.getByRole("button", { name: "Stoppen" }));
    await flushTimers(0);
    expect(toast()).toHaveTextContent("Scan gestopt");
    await flushTimers(1500); // past the first toast's 3000 ms
    expect(toast()).toHaveTextContent("Scan gestopt");
    await flushTimers(1600);
    expect(toast()).toBeEmptyDOMElement();
  });

  it("opens the menu, switches to English everywhere and closes only the top dialog on Escape", async () => {
    await startApp();
    fireEvent.click(screen.getByRole("button", { name: "Menu openen" }));
    const menu = screen.getByRole("dialog", { name: "Menu" });
    fireEvent.click(within(menu).getByRole("button", { name: "EN" }));
    expect(screen.getByRole("heading", { name: "Choose a drive" })).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("en");
    expect(localStorage.getItem("app-language")).toBe("en");
    fireEvent.click(within(menu).getByRole("button", { name: "Earlier updates" }));
    await act(async () => {
      await vi.dynamicImportSettled();
    });
    await flushTimers(10);
    const updates = screen.getByRole("dialog", { name: "Updates" });
    expect(within(updates).getByText("This version")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Updates" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Menu" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("turns following changes on and off from the menu, in the demo too, and keeps the results", async () => {
    await startApp();
    await startScanOfC();
    await flushTimers(3000);
    fireEvent.click(screen.getAllByRole("button", { name: "Menu openen" }).at(-1)!);
    const menu = screen.getByRole("dialog", { name: "Menu" });
    const follow = within(menu).getByRole("button", { name: "Wijzigingen volgen" });
    expect(follow).toHaveAttribute("aria-pressed", "false");
    fireEvent.click(follow);
    expect(follow).toHaveAttribute("aria-pressed", "true");
    expect(localStorage.getItem("app-follow-changes")).toBe("true");
    fireEvent.click(follow);
    expect(localStorage.getItem("app-follow-changes")).toBe("false");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getAllByRole("region", { name: "Resultaat" }).length).toBeGreaterThan(0);
  });

  it("scans the shown folder again when the measure changes, and the result names its measure", async () => {
    await startApp();
    await startScanOfC();
    await flushTimers(3000);
    const center = () => screen.getAllByTestId("center-label").at(-1)!.textContent ?? "";
    expect(center()).toContain("op schijf");
    const onDisk = center();

    fireEvent.click(screen.getAllByRole("button", { name: "Menu openen" }).at(-1)!);
    const menu = screen.getByRole("dialog", { name: "Menu" });
    fireEvent.click(within(menu).getByRole("button", { name: "Bestandsgrootte" }));
    expect(within(menu).getByRole("button", { name: "Bestandsgrootte" })).toHaveAttribute("aria-pressed", "true");
    expect(localStorage.getItem("app-size-measure")).toBe("apparent");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("heading", { name: "Bezig met scannen" })).toBeInTheDocument();
    await flushTimers(3000);
    expect(screen.getAllByRole("region", { name: "Resultaat" }).length).toBeGreaterThan(0);
    expect(center()).toContain("bestandsgrootte");
    expect(center()).toContain("C:\\");
    expect(center()).not.toBe(onDisk.replace("op schijf", "bestandsgrootte"));

    // Choosing the measure already shown starts nothing.
    const scanning = () => screen.queryAllByRole("heading", { name: "Bezig met scannen" }).length;
    const before = scanning();
    fireEvent.click(screen.getAllByRole("button", { name: "Menu openen" }).at(-1)!);
    fireEvent.click(within(screen.getByRole("dialog", { name: "Menu" })).getByRole("button", { name: "Bestandsgrootte" }));
    await flushTimers(100);
    expect(scanning()).toBeLessThanOrEqual(before);
  });

  it("applies a stored dark mode written bare or as JSON, and midnight forces dark in light mode", async () => {
    localStorage.setItem("app-theme-mode", '"dark"');
    const first = render(<App />);
    await flushTimers(10);
    expect(document.documentElement).toHaveClass("dark");
    first.unmount();
    document.documentElement.className = "";
    localStorage.setItem("app-theme-mode", "light");
    localStorage.setItem("app-theme-bg", "midnight_velvet");
    render(<App />);
    await flushTimers(10);
    expect(document.documentElement).toHaveClass("dark");
    expect(document.querySelector('meta[name="theme-color"]')).toBeNull();
  });
});
