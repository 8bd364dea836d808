import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDemoBackend } from "./backend/demo";
import type { Backend } from "./backend/types";
import { Screen } from "./Screen";
import { LanguageProvider } from "./utils/i18n";
import type { Language } from "./utils/texts";
import { flushTimers } from "../test/flush";


function settings(language: Language, measure: "disk" | "apparent" = "disk") {
  return {
    language,
    setLanguage: () => {},
    mode: "light",
    setMode: () => {},
    background: "pastel_clean",
    setBackground: () => {},
    measure,
    setMeasure: () => {},
  } as const;
}

async function start(backend: Backend, language: Language = "nl") {
  const view = render(
    <LanguageProvider language={language}>
      <Screen backend={backend} settings={settings(language)} />
    </LanguageProvider>,
  );
  await flushTimers(1000);
  return view;
}

const toastText = () => document.querySelector('[role="status"][aria-live="polite"].fixed')?.textContent ?? "";

describe("opening a saved scan", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["nl", "Opgeslagen scan openen", "Dit bestand kon niet als scan worden geopend: regel 3, kolom 17: verwachtte ':'"],
    ["en", "Open a saved scan", "This file could not be opened as a scan: line 3, column 17: expected ':'"],
  ] as const)("words a bad file's failure in the page's language inside a sentence and stays home (%s)", async (language, card, sentence) => {
    const backend = createDemoBackend();
    vi.spyOn(backend, "pickFile").mockResolvedValue("/home/v/kapot.json");
    const open = vi.spyOn(backend, "openScan").mockRejectedValue(new Error("import:expected_colon:3:17"));
    await start(backend, language);
    fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${card}`) }));
    await flushTimers(0);
    // The dialog is titled in the page's language.
    expect(backend.pickFile).toHaveBeenCalledWith("open", undefined, expect.objectContaining({ texts: expect.objectContaining({ title: card }) }));
    expect(open).toHaveBeenCalledWith("/home/v/kapot.json", "disk");
    expect(toastText()).toBe(sentence);
    expect(screen.getByRole("list", { name: /Kies een schijf|Choose a drive/ })).toBeInTheDocument();
  });

  it("says nothing when a newer scan or file took over from the read", async () => {
    const backend = createDemoBackend();
    vi.spyOn(backend, "pickFile").mockResolvedValue("/home/v/groot.json");
    vi.spyOn(backend, "openScan").mockRejectedValue(new Error("afgebroken"));
    await start(backend);
    fireEvent.click(screen.getByRole("button", { name: /^Opgeslagen scan openen/ }));
    await flushTimers(1000);
    expect(toastText()).toBe("");
    expect(screen.getByRole("list", { name: "Kies een schijf" })).toBeInTheDocument();
  });

  it("opens the chosen file on the results screen as a read-only tree; a cancelled dialog does nothing", async () => {
    const backend = createDemoBackend();
    const pick = vi.spyOn(backend, "pickFile").mockResolvedValueOnce(null);
    const open = vi.spyOn(backend, "openScan");
    await start(backend);
    fireEvent.click(screen.getByRole("button", { name: /^Opgeslagen scan openen/ }));
    await flushTimers(0);
    expect(open).not.toHaveBeenCalled();

    pick.mockResolvedValueOnce("C:\\Users\\Veltrin\\C.json");
    fireEvent.click(screen.getByRole("button", { name: /^Opgeslagen scan openen/ }));
    await flushTimers(1000);
    expect(open).toHaveBeenCalledWith("C:\\Users\\Veltrin\\C.json", "disk");
    expect(screen.getByRole("region", { name: "Resultaat" })).toBeInTheDocument();
    expect(screen.getByRole("note").textContent).toMatch(/^Geopend uit een bestand/);
  });

  it("reads the file again in the other measure when the measure changes, and for the rescan button", async () => {
    const backend = createDemoBackend();
    vi.spyOn(backend, "pickFile").mockResolvedValue("C:\\saved.json");
    const open = vi.spyOn(backend, "openScan");
    const scan = vi.spyOn(backend, "startScan");
    const view = await start(backend);
    fireEvent.click(screen.getByRole("button", { name: /^Opgeslagen scan openen/ }));
    await flushTimers(1000);
    view.rerender(
      <LanguageProvider language="nl">
        <Screen backend={backend} settings={settings("nl", "apparent")} />
      </LanguageProvider>,
    );
    await flushTimers(1000);
    expect(open).toHaveBeenLastCalledWith("C:\\saved.json", "apparent");
    expect(screen.getAllByTestId("center-label").at(-1)!.textContent).toContain("bestandsgrootte");
    fireEvent.click(screen.getAllByRole("button", { name: "Opnieuw scannen" }).at(-1)!);
    await flushTimers(1000);
    expect(open).toHaveBeenCalledTimes(3);
    expect(scan).not.toHaveBeenCalled();
    expect(screen.getAllByRole("note").length).toBeGreaterThan(0);
  });

  it("opens the file the program was started on at once, before any start folder", async () => {
    const backend = createDemoBackend();
    const startFile = vi.fn(async () => "C:\\saved.json");
    const startFolder = vi.fn(async () => "C:\\");
    const scan = vi.spyOn(backend, "startScan");
    await start({ ...backend, startFile, startFolder });
    expect(screen.getByRole("region", { name: "Resultaat" })).toBeInTheDocument();
    expect(screen.getByRole("note")).toBeInTheDocument();
    expect(startFolder).not.toHaveBeenCalled();
    expect(scan).not.toHaveBeenCalled();
  });
});

describe("clearing the history", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [3, "nl", "3 eerdere scans verwijderd"],
    [1, "en", "1 earlier scan removed"],
  ] as const)("asks first, then removes %i and says so (%s)", async (removed, language, text) => {
    const backend = createDemoBackend();
    const clear = vi.spyOn(backend, "clearHistory").mockResolvedValue(removed);
    await start(backend, language);
    fireEvent.click(screen.getByRole("button", { name: /Menu openen|Open menu/ }));
    await flushTimers(300);
    fireEvent.click(screen.getByRole("button", { name: /Geschiedenis wissen|Clear history/ }));
    await flushTimers(300);
    const dialog = screen.getByRole("dialog", { name: /Geschiedenis wissen\?|Clear history\?/ });
    expect(clear).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole("button", { name: /^(Wissen|Clear)$/ }));
    await flushTimers(0);
    expect(clear).toHaveBeenCalledTimes(1);
    expect(toastText()).toBe(text);
    expect(screen.queryByRole("dialog", { name: /Geschiedenis wissen\?|Clear history\?/ })).toBeNull();
  });

  it("takes a closed confirmation as no", async () => {
    const backend = createDemoBackend();
    const clear = vi.spyOn(backend, "clearHistory");
    await start(backend);
    fireEvent.click(screen.getByRole("button", { name: "Menu openen" }));
    await flushTimers(300);
    fireEvent.click(screen.getByRole("button", { name: "Geschiedenis wissen" }));
    await flushTimers(300);
    const dialog = screen.getByRole("dialog", { name: "Geschiedenis wissen?" });
    fireEvent.click(within(dialog).getAllByRole("button", { name: "Sluiten" }).at(-1)!);
    await flushTimers(300);
    expect(clear).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Menu" })).toBeInTheDocument();
  });
});
