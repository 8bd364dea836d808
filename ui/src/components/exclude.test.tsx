import { act, fireEvent, render, renderHook, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../backend/bridge";
import { createDemoBackend } from "../backend/demo";
import { createNativeBackend } from "../backend/nativeClient";
import type { Exclusions, ScanDone } from "../backend/types";
import { STORAGE_KEYS, useSettings } from "../hooks/useSettings";
import { Screen } from "../Screen";
import { ExcludedLine } from "../screens/ExcludedLine";
import { LanguageProvider } from "../utils/i18n";
import type { Language } from "../utils/texts";
import { flushTimers } from "../../test/flush";
import { ExcludeDialog } from "./ExcludeDialog";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

function editor(exclusions: Exclusions, language: Language = "nl") {
  const onSave = vi.fn();
  const onClose = vi.fn();
  render(
    <LanguageProvider language={language}>
      <ExcludeDialog exclusions={exclusions} onSave={onSave} onClose={onClose} />
    </LanguageProvider>,
  );
  const field = screen.getByRole("textbox", { name: language === "nl" ? "Nieuw patroon" : "New pattern" });
  const add = (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    fireEvent.submit(field.closest("form")!);
  };
  const listed = () =>
    screen.queryByRole("list") ? within(screen.getByRole("list")).getAllByRole("listitem").map((li) => li.textContent) : [];
  return { onSave, onClose, field, add, listed };
}

describe("the exclusion list editor", () => {
  it("adds, refuses what no scan could use, removes, and keeps nothing until Save", () => {
    const { onSave, onClose, add, listed, field } = editor({ patterns: ["node_modules"], caches: false });
    add("*.iso");
    add("  build/tmp  ");
    expect(listed()).toEqual(["node_modules", "*.iso", "build/tmp"]);
    expect(field).toHaveValue("");

    add("[abc");
    expect(screen.getByRole("alert")).toHaveTextContent("Er staat een [ zonder bijbehorende ].");
    expect(field).toHaveAttribute("aria-invalid", "true");
    add("*.iso");
    expect(screen.getByRole("alert")).toHaveTextContent("Dit patroon staat er al.");
    expect(listed()).toHaveLength(3);

    fireEvent.click(screen.getByRole("button", { name: "node_modules verwijderen" }));
    fireEvent.click(screen.getByRole("checkbox", { name: /CACHEDIR\.TAG/ }));
    expect(onSave).not.toHaveBeenCalled();
    // A pattern typed but not added yet is saved with the rest.
    fireEvent.change(field, { target: { value: "*.tmp" } });
    fireEvent.click(screen.getByRole("button", { name: "Opslaan" }));
    expect(onSave).toHaveBeenCalledWith({ patterns: ["*.iso", "build/tmp", "*.tmp"], caches: true });
    expect(onClose).toHaveBeenCalled();
  });

  it("does not save over a bad typed pattern, and Cancel keeps the old list (en)", () => {
    const { onSave, onClose, field } = editor({ patterns: [], caches: true }, "en");
    expect(screen.getByText("Nothing excluded yet.")).toBeInTheDocument();
    fireEvent.change(field, { target: { value: "x\\" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("A pattern cannot end in \\.");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onSave).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });

  it("is kept in the settings, dropping stored patterns no scan could use", () => {
    localStorage.setItem(STORAGE_KEYS.exclusions, JSON.stringify({ patterns: ["*.iso", "[x", 3, "*.iso", ""], caches: 1 }));
    const { result } = renderHook(() => useSettings());
    expect(result.current.exclusions).toEqual({ patterns: ["*.iso"], caches: false });
    act(() => result.current.setExclusions?.({ patterns: ["a/*"], caches: true }));
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.exclusions)!)).toEqual({ patterns: ["a/*"], caches: true });
  });
});

describe("a scan with exclusions", () => {
  it("is started with the setting's patterns, opened from the settings menu", async () => {
    const backend = createDemoBackend();
    const start = vi.spyOn(backend, "startScan");
    function Page() {
      const settings = useSettings();
      return (
        <LanguageProvider language="nl">
          <Screen backend={backend} settings={settings} />
        </LanguageProvider>
      );
    }
    render(<Page />);
    await flushTimers(1000);
    fireEvent.click(screen.getByRole("button", { name: "Menu openen" }));
    await flushTimers(300);
    fireEvent.click(screen.getByRole("button", { name: "Uitsluiten…" }));
    await flushTimers(300);
    const field = screen.getByRole("textbox", { name: "Nieuw patroon" });
    fireEvent.change(field, { target: { value: "*.iso" } });
    fireEvent.submit(field.closest("form")!);
    fireEvent.click(screen.getByRole("checkbox", { name: /CACHEDIR\.TAG/ }));
    fireEvent.click(screen.getByRole("button", { name: "Opslaan" }));
    await flushTimers(300);
    fireEvent.keyDown(window, { key: "Escape" });
    await flushTimers(300);
    fireEvent.click(screen.getByRole("button", { name: "Scannen" }));
    await flushTimers(0);
    expect(start).toHaveBeenCalledWith("C:\\", expect.anything(), "disk", { patterns: ["*.iso"], caches: true });
  });
});

describe("start_scan", () => {
  it("carries the patterns and the cache rule, and nothing when there are none", async () => {
    const sent: unknown[] = [];
    const host: HostBridge = {
      platform: "linux",
      invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
        if (command === "start_scan") sent.push(args);
        return null;
      }),
      listen: vi.fn(async () => () => {}),
      openUrl: vi.fn(async () => {}),
    };
    const backend = createNativeBackend(host);
    const handlers = { onProgress: vi.fn(), onDone: vi.fn(), onError: vi.fn() };
    await backend.startScan("/data", handlers, "disk", { patterns: ["*.iso", "a/[bc]"], caches: true });
    await backend.startScan("/data", handlers, "disk", { patterns: [], caches: false });
    await backend.startScan("/data", handlers);
    expect(sent).toEqual([
      { path: "/data", apparent: false, exclude: ["*.iso", "a/[bc]"], excludeCaches: true },
      { path: "/data", apparent: false },
      { path: "/data", apparent: false },
    ]);
  });
});

describe("the line about what a scan left out", () => {
  const excluded: ScanDone["excluded"] = { entries: 1234, bytes: 5 * 1024 * 1024, patterns: ["*.iso", "build/tmp"], caches: true };

  it.each([
    ["nl", "1.234 uitgesloten · 5,0 MB", "Uitgesloten volgens*.isobuild/tmpmappen met CACHEDIR.TAG"],
    ["en", "1,234 excluded · 5.0 MB", "Excluded by*.isobuild/tmpfolders with CACHEDIR.TAG"],
  ] as const)("counts them and names the rules on hover and focus (%s)", (language, line, card) => {
    render(
      <LanguageProvider language={language}>
        <ExcludedLine excluded={excluded} />
      </LanguageProvider>,
    );
    const shown = screen.getByTestId("excluded-line");
    expect(shown).toHaveTextContent(line);
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.mouseEnter(shown);
    expect(screen.getByRole("tooltip")).toHaveTextContent(card);
    fireEvent.mouseLeave(shown);
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.focus(shown);
    expect(shown).toHaveAccessibleDescription(card);
  });

  it("says a saved file marked them, and shows nothing for a scan without rules", () => {
    const { rerender } = render(
      <LanguageProvider language="en">
        <ExcludedLine excluded={{ entries: 2, bytes: 0, patterns: [], caches: false }} />
      </LanguageProvider>,
    );
    fireEvent.focus(screen.getByTestId("excluded-line"));
    expect(screen.getByRole("tooltip")).toHaveTextContent("Marked as excluded in the file");
    rerender(
      <LanguageProvider language="en">
        <ExcludedLine />
      </LanguageProvider>,
    );
    expect(screen.queryByTestId("excluded-line")).toBeNull();
  });
});
