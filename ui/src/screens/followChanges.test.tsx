// Followed changes on the results screen: the setting asks the backend to follow while results are
// shown, rows whose folder (or a folder below it) changed are marked for a while, and the watch
// limit's note shows once.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush, flushTimers } from "../../test/flush";
import type { Backend, FollowHandlers, RefreshResult } from "../backend/types";
import { ResultsScreen } from "./ResultsScreen";
import { fakeBackend, moveBasketToTrash, phase, resultsList, rowOf, useResultsSuite } from "./resultsFixture";
import { CHANGED_MARK_MS, FollowChangesContext, within as pathWithin } from "./useFollowChanges";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

function following() {
  const { backend } = fakeBackend();
  const calls: boolean[] = [];
  let handlers: FollowHandlers | null = null;
  const followed: Backend = {
    ...backend,
    setFollowChanges: async (on) => {
      calls.push(on);
      return on;
    },
    onFollowEvents: async (h) => {
      handlers = h;
      return () => {
        handlers = null;
      };
    },
  };
  const fire = (scanId: number, paths: string[]) => handlers?.onChanged({ scanId, paths });
  const limit = (scanId: number, value: number) => handlers?.onLimit(scanId, value);
  const refreshed = (result: RefreshResult) => handlers?.onRefreshed?.(result);
  return { backend: followed, calls, fire, limit, refreshed, listening: () => handlers !== null };
}

function mount(backend: Backend, on: boolean) {
  const props = { backend, phase, dark: false, onRescan: vi.fn(), onHome: vi.fn(), onMenu: vi.fn(), showToast: vi.fn() };
  const ui = (follow: boolean) => (
    <FollowChangesContext.Provider value={follow}>
      <ResultsScreen {...props} />
    </FollowChangesContext.Provider>
  );
  const view = render(ui(on));
  return { ...view, showToast: props.showToast, setOn: (follow: boolean) => view.rerender(ui(follow)) };
}

const marked = () =>
  within(resultsList())
    .queryAllByTestId("row-changed")
    .map((mark) => mark.closest("[data-testid=item-row]")!.querySelector(".truncate")!.textContent);

describe("followed changes", () => {
  it("are asked for only while the setting is on, and end with the screen", async () => {
    const f = following();
    const view = mount(f.backend, false);
    await flush();
    expect(f.calls).toEqual([]);
    expect(f.listening()).toBe(false);
    view.setOn(true);
    await flush();
    expect(f.calls).toEqual([true]);
    expect(f.listening()).toBe(true);
    view.unmount();
    await flush();
    expect(f.calls).toEqual([true, false]);
    expect(f.listening()).toBe(false);
  });

  it("mark the rows of changed folders and their ancestors for a while", async () => {
    vi.useFakeTimers();
    const f = following();
    mount(f.backend, true);
    await flush();
    // Users holds Veltrin; Windows is named itself; a file's row is never marked; another
    // scan's folders and folders that only start with a row's name are not this row's.
    f.fire(phase.done.scanId, ["C:\\Users\\Veltrin", "C:\\Windows", "C:\\pagefile.sys"]);
    f.fire(phase.done.scanId + 1, ["C:\\Public"]);
    await flush();
    expect(marked()).toEqual(["Users", "Windows"]);
    await flushTimers(CHANGED_MARK_MS - 1000);
    f.fire(phase.done.scanId, ["C:\\Windows\\System32"]);
    await flush();
    await flushTimers(1000);
    expect(marked()).toEqual(["Windows"]);
    await flushTimers(CHANGED_MARK_MS);
    expect(marked()).toEqual([]);
  });

  it("show the watch limit's note for this scan only", async () => {
    const f = following();
    mount(f.backend, true);
    await flush();
    f.limit(phase.done.scanId + 1, 8192);
    await flush();
    expect(screen.queryByTestId("follow-limit")).toBeNull();
    f.limit(phase.done.scanId, 8192);
    await flush();
    expect(screen.getByTestId("follow-limit").textContent).toContain("8.192");
  });
});

describe("followed changes scanned again", () => {
  const s = phase.done.scanId;
  const tree = (from: number, id: number, end: number, shift: number): RefreshResult => ({
    scanId: from + 1, from, id, end, shift, size: 0, files: 0, rootSize: 1000, rootFiles: 4,
  });

  it("renumber the basket in the order the trees were made, with the note, and keep following the new trees", async () => {
    const f = following();
    f.backend.trash = vi.fn(async () => ({ count: 1, freed: 0, skipped: [], errors: [] }));
    const { showToast } = mount(f.backend, true);
    await flush();
    for (const name of ["Users", "pagefile.sys"]) fireEvent.click(within(rowOf(name)).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    await flush();
    f.fire(s, ["C:\\Windows"]);
    const badge = () => screen.getByTestId("cleanup-badge").textContent;
    // The second tree's answer comes first: it waits for the one it starts from. Ids 1 and 2 lay
    // inside the root's first refresh, from 3 on they are 100 higher; the second moves nothing
    // the basket holds.
    f.refreshed(tree(s + 1, 200, 201, 5));
    await flush();
    expect(badge()).toBe("2");
    f.refreshed(tree(s, 0, 3, 100));
    await flush(2);
    expect(badge()).toBe("1");
    expect(showToast).toHaveBeenLastCalledWith("C:\\ is bijgewerkt · 1 item uit het mandje gehaald: het lag erin", 8000);
    // Old news and another scan's trees change nothing.
    f.refreshed(tree(s, 0, 1, -50));
    f.refreshed(tree(s - 2, 0, 1, -50));
    await flush();

    // The newest tree's changes still mark rows, and the marks made before it stay.
    f.fire(s + 2, ["C:\\Users\\Veltrin"]);
    await flush();
    expect(marked()).toEqual(["Users", "Windows"]);

    moveBasketToTrash(1);
    await flush();
    expect(f.backend.trash).toHaveBeenCalledWith([103], s + 2);
  });
});

describe("a folder's path below another", () => {
  it.each([
    ["/r/a", "/r", "linux", true],
    ["/r", "/r", "linux", true],
    ["/rr", "/r", "linux", false],
    ["/a", "/", "linux", true],
    ["C:\\a", "C:\\", "windows", true],
    ["C:\\ab", "C:\\a", "windows", false],
    ["C:\\a\\b", "C:\\a", "windows", true],
  ] as const)("%s in %s (%s): %s", (path, folder, platform, expected) => {
    expect(pathWithin(path, folder, platform)).toBe(expected);
  });
});
