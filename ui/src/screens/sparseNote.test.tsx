// A folder whose files take no room on the disk: a line where the chart would be, and one click to
// measure by file size.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { createDemoBackend } from "../backend/demo";
import { Screen } from "../Screen";
import { flushTimers } from "../../test/flush";
import { LanguageProvider } from "../utils/i18n";
import { MeasureSwitchContext, SparseNote } from "./SparseNote";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));

// The whole shell over the demo drive: a few seconds on an idle machine, many times that on a
// shared one under full load.
const WHOLE_SCREEN_TIMEOUT = 90_000;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(() => vi.useRealTimers());

describe("a folder of sparse files", () => {
  it("says its files take no room and switches the measure to file size in one click", async () => {
    vi.useFakeTimers();
    const setMeasure = vi.fn();
    const settings = {
      language: "nl",
      setLanguage: () => {},
      mode: "light",
      setMode: () => {},
      background: "pastel_clean",
      setBackground: () => {},
      measure: "disk",
      setMeasure,
    } as const;
    render(
      <LanguageProvider language="nl">
        <Screen backend={createDemoBackend()} settings={settings} />
      </LanguageProvider>,
    );
    await flushTimers(1000);
    fireEvent.click(screen.getByRole("button", { name: "Scannen" }));
    await flushTimers(3500);
    const row = (name: string) =>
      screen.getAllByTestId("item-row").find((r) => r.querySelector(".truncate")?.textContent === name)!;
    for (const name of ["Users", "Veltrin", "Virtuele schijven"]) {
      expect(screen.queryByTestId("sparse-note")).toBeNull();
      fireEvent.click(within(row(name)).getByRole("button", { name: `Inzoomen op ${name}` }));
      await flushTimers(300);
    }
    const note = screen.getByRole("note");
    expect(note).toHaveTextContent("De bestanden in deze map nemen geen ruimte in op de schijf.");
    fireEvent.click(within(note).getByRole("button", { name: "Bestandsgrootte tonen" }));
    expect(setMeasure).toHaveBeenCalledWith("apparent");
  }, WHOLE_SCREEN_TIMEOUT);

  it.each([
    ["nl", "De bestanden in deze map nemen geen ruimte in op de schijf.", "Bestandsgrootte tonen"],
    ["en", "The files in this folder take no space on disk.", "Show the apparent size"],
  ] as const)("in %s", (language, text, button) => {
    const { rerender } = render(
      <LanguageProvider language={language}>
        <MeasureSwitchContext.Provider value={() => {}}>
          <SparseNote size={0} files={2} measure="disk" />
        </MeasureSwitchContext.Provider>
      </LanguageProvider>,
    );
    expect(screen.getByRole("note")).toHaveTextContent(text + button);
    // Not for bytes on the disk, an empty folder, or sizes that already count length.
    for (const props of [{ size: 1, files: 2 }, { size: 0, files: 0 }]) {
      rerender(
        <LanguageProvider language={language}>
          <SparseNote {...props} measure="disk" />
        </LanguageProvider>,
      );
      expect(screen.queryByRole("note")).toBeNull();
    }
    rerender(
      <LanguageProvider language={language}>
        <SparseNote size={0} files={2} measure="apparent" />
      </LanguageProvider>,
    );
    expect(screen.queryByRole("note")).toBeNull();
  });
});
