// Where an export is saved unless the user picks otherwise: the documents folder the first time,
// then the folder of the last export; never the scanned folder, where the next scan would count it.
import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import { EXPORT_FOLDER_KEY, folderOfFile } from "./useExport";
import { fakeBackend, mount, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

describe("the export's folder", () => {
  it("starts in the documents folder, then where the last export went, in the system's and the page's dialog", async () => {
    localStorage.removeItem(EXPORT_FOLDER_KEY);
    const { backend } = fakeBackend();
    backend.documentsFolder = vi.fn(async () => "C:\\Users\\Veltrin\\Documents");
    const pick = vi.spyOn(backend, "pickFile").mockResolvedValueOnce("D:\\Exports\\C-1.json");
    mount(backend);
    await flush();
    const exportNow = async () => {
      fireEvent.click(screen.getByRole("button", { name: "Exporteren als JSON" }));
      await flush();
    };
    await exportNow();
    expect(pick).toHaveBeenLastCalledWith("save", expect.any(String), expect.objectContaining({ folder: "C:\\Users\\Veltrin\\Documents" }));
    expect(localStorage.getItem(EXPORT_FOLDER_KEY)).toBe("D:\\Exports");

    // The page's own dialog starts there too.
    pick.mockImplementationOnce(async (_mode, _name, request) => {
      const { startFolder } = await import("../components/pathDialog/store");
      expect(startFolder()).toBe("D:\\Exports");
      return request?.folder ? `${request.folder}\\C-2.json` : null;
    });
    await exportNow();
    expect(pick).toHaveBeenLastCalledWith("save", expect.any(String), expect.objectContaining({ folder: "D:\\Exports" }));
    expect(backend.documentsFolder).toHaveBeenCalledTimes(1);
  });

  it("without a documents folder or a stored one leaves the start to the dialog", async () => {
    localStorage.setItem(EXPORT_FOLDER_KEY, "");
    const { backend } = fakeBackend();
    const pick = vi.spyOn(backend, "pickFile");
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Exporteren als JSON" }));
    await flush();
    expect(pick.mock.calls[0][2]?.folder).toBeUndefined();
  });

  it.each([
    ["/home/v/Documenten/C-2026.json", "/home/v/Documenten"],
    ["/scan.json", "/"],
    ["C:\\scan.json", "C:\\"],
    ["D:\\Exports\\x.json", "D:\\Exports"],
    ["\\\\server\\share\\x.json", "\\\\server\\share"],
    ["x.json", null],
  ])("the folder of %s is %s", (path, folder) => expect(folderOfFile(path)).toBe(folder));
});
