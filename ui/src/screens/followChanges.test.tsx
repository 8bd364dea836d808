// Followed changes on the results screen: the setting asks the backend to follow while results are
// shown, rows whose folder (or a folder below it) changed are marked for a while, and the watch
// limit's note shows once.
import { render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush, flushTimers } from "../../test/flush";
import type { Backend, FollowHandlers } from "../backend/types";
import { ResultsScreen } from "./ResultsScreen";
import { fakeBackend, phase, resultsList, useResultsSuite } from "./resultsFixture";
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
  return { backend: followed, calls, fire, limit, listening: () => handlers !== null };
}

function mount(backend: Backend, on: boolean) {
  const props = { backend, phase, dark: false, onRescan: vi.fn(), onHome: vi.fn(), onMenu: vi.fn(), showToast: vi.fn() };
  const ui = (follow: boolean) => (
    <FollowChangesContext.Provider value={follow}>
      <ResultsScreen {...props} />
    </FollowChangesContext.Provider>
  );
  const view = render(ui(on));
  return { ...view, setOn: (follow: boolean) => view.rerender(ui(follow)) };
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
