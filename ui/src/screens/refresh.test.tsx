// Refreshing one folder on the results screen: the row's menu, the centre's button and F5 or Ctrl+R
// ask for it; the screen then shows the new figures, sends the new scanId, and the basket keeps its
// entries under their new ids, letting go of those inside the folder with a note.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import { BRIDGE_ERRORS } from "../backend/errors";
import type { RefreshResult } from "../backend/types";
import { ResultsScreen } from "./ResultsScreen";
import { centre, chart, fakeBackend, mount, moveBasketToTrash, phase, rowNames, rowOf, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

/** The fake drive with a refresh whose answer has the id ranges of `answer`. */
function refreshing(answer: Partial<RefreshResult> = {}) {
  const fb = fakeBackend();
  fb.backend.refreshFolder = vi.fn(async (id: number) => ({
    scanId: 5, id, end: id + 1, shift: 0, size: 0, files: 0, rootSize: 1000, rootFiles: 4, ...answer,
  }));
  return fb;
}
const views = (calls: string[]) => calls.filter((c) => c.startsWith("view:")).length;

describe("refreshing a folder", () => {
  it("runs from a folder row's menu and reloads the figures", async () => {
    const { backend, calls } = refreshing();
    const { showToast } = mount(backend);
    await flush();
    const before = views(calls);
    const ingests = () => chart.calls.filter((c) => c[0] === "ingest").length;
    const ingested = ingests();
    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    const menu = screen.getByRole("menu", { name: "Acties voor Users" });
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Bijwerken" }));
    await flush(2);
    expect(backend.refreshFolder).toHaveBeenCalledWith(1, 4);
    expect(showToast).toHaveBeenLastCalledWith("Users is bijgewerkt", 3000);
    // The screen asks for its figures again, from the new tree.
    expect(views(calls)).toBeGreaterThan(before);
    // The chart takes the new slice, which it animates to.
    expect(ingests()).toBeGreaterThan(ingested);
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
    // A file's menu has no refresh.
    fireEvent.contextMenu(rowOf("pagefile.sys"), { button: 2, clientX: 20, clientY: 20 });
    expect(within(screen.getByRole("menu")).queryByRole("menuitem", { name: "Bijwerken" })).toBeNull();
  });

  it("refreshes the focus with F5, Ctrl+R and the centre's button, but not from a field or twice at once", async () => {
    const { backend } = refreshing();
    mount(backend);
    await flush();
    const f5 = new KeyboardEvent("keydown", { key: "F5", bubbles: true, cancelable: true });
    window.dispatchEvent(f5);
    expect(f5.defaultPrevented).toBe(true);
    // One at a time: a second press while the first is under way does nothing more.
    fireEvent.keyDown(window, { key: "r", ctrlKey: true });
    await flush();
    expect(backend.refreshFolder).toHaveBeenCalledTimes(1);
    expect(backend.refreshFolder).toHaveBeenLastCalledWith(0, 4);
    // The next one names the new tree.
    fireEvent.keyDown(window, { key: "R", ctrlKey: true });
    await flush();
    expect(backend.refreshFolder).toHaveBeenLastCalledWith(0, 5);
    fireEvent.click(screen.getByRole("button", { name: "C:\\ bijwerken (F5)" }));
    await flush();
    expect(backend.refreshFolder).toHaveBeenCalledTimes(3);

    const field = document.createElement("input");
    document.body.append(field);
    fireEvent.keyDown(field, { key: "F5" });
    fireEvent.keyDown(window, { key: "F5", shiftKey: true });
    fireEvent.keyDown(window, { key: "r", altKey: true, ctrlKey: true });
    await flush();
    expect(backend.refreshFolder).toHaveBeenCalledTimes(3);
    field.remove();
  });

  it("moves the basket to the new ids, lets go of those inside with a note, and trashes in the new tree", async () => {
    // Ids 1 and 2 were inside the root's refresh; from 3 on they are 100 higher.
    const { backend } = refreshing({ end: 3, shift: 100 });
    const { showToast } = mount(backend);
    await flush();
    for (const name of ["Users", "pagefile.sys"]) fireEvent.click(within(rowOf(name)).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    await flush();
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("2");
    fireEvent.keyDown(window, { key: "F5" });
    await flush(2);
    expect(showToast).toHaveBeenLastCalledWith("C:\\ is bijgewerkt · 1 item uit het mandje gehaald: het lag erin", 8000);
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
    moveBasketToTrash(1);
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([103], 5);
  });

  it("says so when the folder is gone, and keeps the tree it had", async () => {
    const { backend } = refreshing();
    backend.refreshFolder = vi.fn(() => Promise.reject(new Error(BRIDGE_ERRORS.notFound)));
    const { showToast } = mount(backend);
    await flush();
    fireEvent.keyDown(window, { key: "F5" });
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("C:\\ is er niet meer", 5000);
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
    expect(centre()).toContain("1.000 B");
  });

  it("is not offered for a tree read from a file", async () => {
    const { backend } = refreshing();
    const readOnly = { ...phase, done: { ...phase.done, readOnly: true } };
    render(<ResultsScreen backend={backend} phase={readOnly} dark={false} onRescan={vi.fn()} onHome={vi.fn()} onMenu={vi.fn()} showToast={vi.fn()} />);
    await flush();
    expect(screen.queryByTestId("center-refresh")).toBeNull();
    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    expect(within(screen.getByRole("menu")).queryByRole("menuitem", { name: "Bijwerken" })).toBeNull();
    fireEvent.keyDown(window, { key: "F5" });
    await flush();
    expect(backend.refreshFolder).not.toHaveBeenCalled();
  });
});
