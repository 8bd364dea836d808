import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, CategoryTotals, Crumb, Item, TrashResult, ViewNode } from "../backend/types";
import type { ResultsPhase } from "../phase";
import type { SunburstProps } from "../sunburst/Sunburst";
import { ResultsScreen } from "./ResultsScreen";
import { flush } from "../../test/flush";

// The chart is replaced by a recorder: these tests are about the screen's own rules.
const chart = vi.hoisted(() => ({ calls: [] as unknown[][], props: null as unknown }));
vi.mock("../sunburst/Sunburst", async () => {
  const { useImperativeHandle } = await import("react");
  return {
    Sunburst: (props: SunburstProps) => {
      chart.props = props;
      useImperativeHandle(props.ref, () => ({
        reset: (...a: unknown[]) => void chart.calls.push(["reset", ...a]),
        ingest: (...a: unknown[]) => void chart.calls.push(["ingest", ...a]),
        focus: (...a: unknown[]) => void chart.calls.push(["focus", ...a]),
        hover: (...a: unknown[]) => void chart.calls.push(["hover", ...a]),
      }));
      return (
        <div role="img" aria-label={props.label}>
          {props.children}
        </div>
      );
    },
  };
});
const chartProps = () => chart.props as SunburstProps;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});

// A small drive: C:\ (1000) > Users (600) > Veltrin (500) > film.mkv (500); Public (100);
// Windows (300) > System32 (300); pagefile.sys (100).
interface FakeNode {
  id: number;
  name: string;
  size: number;
  isDir: boolean;
  parent: number;
  children: number[];
  removed?: boolean;
}

function fakeTree(many = false): Map<number, FakeNode> {
  const list: [number, string, number, boolean, number][] = [
    [0, "C:\\", 0, true, -1],
    [1, "Users", 0, true, 0],
    [11, "Veltrin", 0, true, 1],
    [111, "film.mkv", 500, false, 11],
    [12, "Public", 100, false, 1],
    [2, "Windows", 0, true, 0],
    [21, "System32", 300, false, 2],
    [3, "pagefile.sys", 100, false, 0],
  ];
  if (many) {
    list.push([4, "Veel", 0, true, 0]);
    for (let i = 0; i < 80; i++) list.push([1000 + i, `f${i}.txt`, 1, false, 4]);
  }
  const m = new Map<number, FakeNode>();
  for (const [id, name, size, isDir, parent] of list) {
    m.set(id, { id, name, size, isDir, parent, children: [] });
    if (parent >= 0) m.get(parent)!.children.push(id);
  }
  return m;
}

type Gate = { promise: Promise<void>; open: () => void };
function gate(): Gate {
  let open = () => {};
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
}

function fakeBackend(many = false) {
  const nodes = fakeTree(many);
  let last: number[] = [];
  /** Calls wait on these gates, by "method:id". */
  const gates = new Map<string, Gate>();
  const calls: string[] = [];
  const live = (n?: FakeNode): n is FakeNode => !!n && !n.removed;
  const sizeOf = (n: FakeNode): number =>
    n.isDir ? n.children.map((c) => nodes.get(c)!).filter(live).reduce((s, c) => s + sizeOf(c), 0) : n.size;
  const filesOf = (n: FakeNode): number =>
    n.isDir ? n.children.map((c) => nodes.get(c)!).filter(live).reduce((s, c) => s + filesOf(c), 0) : 1;
  const item = (n: FakeNode): Item => ({
    id: n.id, name: n.name, size: sizeOf(n), files: filesOf(n), isDir: n.isDir, category: "media",
    modified: 0, cloud: false, denied: false, hasChildren: n.children.length > 0,
  });
  const kids = (n: FakeNode) => n.children.map((c) => nodes.get(c)!).filter(live).sort((a, b) => sizeOf(b) - sizeOf(a));
  const slice = (n: FakeNode, depth: number): ViewNode => ({
    ...item(n), children: depth > 0 ? kids(n).map((c) => slice(c, depth - 1)) : [], restSize: 0, restCount: 0,
  });
  const filesBelow = (n: FakeNode): FakeNode[] => kids(n).flatMap((c) => (c.isDir ? filesBelow(c) : [c]));
  const pathOf = (id: number): string => {
    const n = nodes.get(id)!;
    return n.parent < 0 ? n.name : pathOf(n.parent).replace(/\\$/, "") + "\\" + n.name;
  };
  const answer = async <T,>(key: string, value: () => T): Promise<T> => {
    calls.push(key);
    const g = gates.get(key);
    if (g) await g.promise;
    return value();
  };

  const backend: Backend = {
    isDemo: true,
    platform: "windows",
    listDrives: async () => [],
    pickFolder: async () => null,
    startScan: async () => () => {},
    cancelScan: async () => {},
    view: (id, depth) =>
      answer(`view:${id}:${depth}`, () => {
        const n = nodes.get(id);
        return slice(live(n) ? n : nodes.get(0)!, depth);
      }),
    children: (id, offset, limit) =>
      answer(`children:${id}`, () =>
        live(nodes.get(id)) ? kids(nodes.get(id)!).slice(offset, offset + limit).map(item) : [],
      ),
    crumbs: (id) =>
      answer(`crumbs:${id}`, () => {
        const out: Crumb[] = [];
        for (let n = nodes.get(id); n; n = nodes.get(n.parent)) out.unshift({ id: n.id, name: n.name });
        return out;
      }),
    largest: (id, limit) =>
      answer(`largest:${id}`, () =>
        live(nodes.get(id)) ? filesBelow(nodes.get(id)!).sort((a, b) => b.size - a.size).slice(0, limit).map(item) : [],
      ),
    categories: (id) =>
      answer(`categories:${id}`, () => [live(nodes.get(id)) ? sizeOf(nodes.get(id)!) : 0, 0, 0, 0, 0, 0] as CategoryTotals),
    reveal: async () => {},
    trash: vi.fn((ids: number[]) =>
      answer(`trash`, (): TrashResult => {
        let freed = 0;
        const skipped: string[] = [];
        last = [];
        for (const id of ids) {
          const n = nodes.get(id)!;
          if (/^c:\\windows/i.test(pathOf(id))) {
            skipped.push(pathOf(id));
            continue;
          }
          freed += sizeOf(n);
          n.removed = true;
          last.push(id);
        }
        return { count: last.length, freed, skipped };
      }),
    ),
    undoTrash: vi.fn(() =>
      answer("undo", () => {
        for (const id of last) nodes.get(id)!.removed = false;
        const n = last.length;
        last = [];
        return n;
      }),
    ),
    openUrl: async () => {},
    copyPath: vi.fn((id: number) => answer(`copy:${id}`, () => pathOf(id))),
    // No earlier scans: the screen shows no comparison.
    listSnapshots: async () => [],
    compareSnapshot: async () => null,
    changes: async (ids) => ids.map(() => null),
    growth: async () => ({ grew: [], shrank: [] }),
    clearHistory: async () => 0,
    exportScan: async (path) => ({ path, bytes: 0 }),
    openScan: async () => phase.done,
    pickFile: async () => null,
  };
  return { backend, gates, calls };
}

const phase: ResultsPhase = {
  kind: "results",
  path: "C:\\",
  drive: { path: "C:\\", label: "Windows", total: 4000, free: 3000, removable: false },
  done: { rootId: 0, path: "C:\\", size: 1000, files: 4, dirs: 4, denied: 0, elapsedMs: 10, scanId: 4, measure: "disk" },
  screen: 1,
};

function mount(backend: Backend) {
  const showToast = vi.fn();
  const props = { backend, phase, dark: false, onRescan: vi.fn(), onHome: vi.fn(), onMenu: vi.fn(), showToast };
  const view = render(<ResultsScreen {...props} />);
  return { ...view, showToast, props };
}

// The list found by its id: a query by role and name walks the whole document's accessible names,
// and a wait that repeats it on every change took a third of the time it waited for.
const resultsList = () => {
  const list = document.getElementById("results-list");
  if (!list) throw new Error("no results list");
  return list;
};
const rowNames = () =>
  within(resultsList())
    .queryAllByTestId("item-row")
    .filter((r) => !r.closest("[inert]"))
    .map((r) => r.querySelector(".truncate")!.textContent);
const crumbNames = () =>
  within(screen.getByRole("navigation", { name: "Kruimelpad" }))
    .getAllByRole("listitem")
    .map((li) => li.textContent);
const centre = () => screen.getAllByTestId("center-label").at(-1)!.textContent;

beforeEach(() => {
  chart.calls = [];
  // Counting numbers jump to their targets, so the centre shows final figures at once.
  vi.spyOn(window, "matchMedia").mockImplementation(
    (q: string) =>
      ({ matches: q.includes("reduced-motion"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
});
afterEach(() => {
  vi.useRealTimers();
});

describe("ResultsScreen loads", () => {
  it("starts the chart from the root slice, fills the lists and zooms by row", async () => {
    const { backend, calls } = fakeBackend();
    mount(backend);
    await flush();
    expect(chart.calls[0]).toEqual(["reset", expect.objectContaining({ id: 0, size: 1000 }), 0.25]);
    expect(calls.filter((c) => c.startsWith("view"))).toEqual(["view:0:5"]);
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
    expect(crumbNames()).toEqual(["C:"]);
    expect(screen.getByRole("img", { name: /^Verdeling/ }).getAttribute("aria-label")).toBe("Verdeling van C:\\: grootste is Users, 600 B");

    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    // The root's rows are gone at once, not left fading under the new ones.
    expect(within(screen.getByRole("list", { name: "Inhoud" })).queryAllByTestId("item-row")).toHaveLength(2);
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(chart.calls.slice(1).filter((c) => c[0] !== "hover")).toEqual([
      ["ingest", expect.objectContaining({ id: 1 }), 1, undefined],
      ["focus", 1],
    ]);
    expect(screen.getByText("Eén niveau omhoog: Backspace")).toBeInTheDocument();

    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(chart.calls.at(-1)).toEqual(["focus", 0]);
    // At the root, going up changes nothing.
    const before = chart.calls.length;
    act(() => chartProps().onUp());
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(chart.calls.length).toBe(before);
  });

  it("never lets a slow superseded answer reach the lists, crumbs or chart", async () => {
    const { backend, gates } = fakeBackend();
    mount(backend);
    await flush();
    // Users' lists hang; meanwhile the user opens Windows.
    const slow = gate();
    gates.set("children:1", slow);
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Windows" }));
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    slow.open();
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    expect(crumbNames()).toEqual(["C:", "Windows"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([2]);

    // Going up, the root's answers hang; the user returns to Windows by its crumb first. The
    // screen never changed over to the root, so Windows needs no new slice.
    const slowRoot = gate();
    gates.set("children:0", slowRoot);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    gates.delete("children:0");
    const nav = screen.getByRole("navigation", { name: "Kruimelpad" });
    fireEvent.click(within(nav).getByRole("button", { name: "Windows" }));
    await flush();
    const ingests = chart.calls.filter((c) => c[0] === "ingest").length;
    slowRoot.open();
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").length).toBe(ingests);
    expect(chart.calls.filter((c) => c[0] === "focus").at(-1)).toEqual(["focus", 2]);

    // A superseded slice is dropped too: Users' lists arrive, its slice hangs, the user goes up.
    const slowSlice = gate();
    gates.set("view:1:5", slowSlice);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    slowSlice.open();
    await flush();
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([2, 0, 0]);
    expect(chart.calls.at(-1)).toEqual(["focus", 0]);
  });

  it("asks a new focus's questions in the click itself, and changes over once its lists have answered", async () => {
    const { backend, gates, calls } = fakeBackend();
    mount(backend);
    await flush();
    const slow = gate();
    gates.set("largest:1", slow);
    calls.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    // Before any render or effect: every question, the chart's slice included.
    expect([...calls].sort()).toEqual(["categories:1", "children:1", "crumbs:1", "largest:1", "view:1:5"]);
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(chart.calls.some((c) => c[0] === "ingest")).toBe(false);
    slow.open();
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([1]);
    // Nothing was asked twice.
    expect(calls.filter((c) => /^[a-z]+:1(:\d+)?$/.test(c))).toHaveLength(5);
  });

  it("lists 50 of 80 children and counts the rest, in the Contents tab only", async () => {
    const { backend } = fakeBackend(true);
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    // A new list mounts its rows over a few frames.
    await waitFor(() => expect(rowNames()).toHaveLength(50), { timeout: 30_000 });
    expect(screen.getByText("Nog 30 kleinere items")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    await waitFor(() => expect(rowNames()).toHaveLength(50), { timeout: 30_000 });
    expect(screen.queryByText(/kleinere items/)).toBeNull();
  }, 60_000);

  // Eighty rows and two zooms: more time on a loaded machine.
  it("loads the next rows from the line of further items, and drops them after a newer load", async () => {
    const { backend, gates } = fakeBackend(true);
    const children = vi.spyOn(backend, "children");
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Nog 30 kleinere items" }));
    await flush();
    expect(children).toHaveBeenLastCalledWith(4, 50, 200);
    await waitFor(() => expect(rowNames()).toHaveLength(80), { timeout: 30_000 });
    expect(rowNames().slice(48, 52)).toEqual(["f48.txt", "f49.txt", "f50.txt", "f51.txt"]);
    expect(screen.queryByText(/kleinere items/)).toBeNull();

    // An answer that arrives after the focus has moved on changes nothing.
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    const slow = gate();
    gates.set("children:4", slow);
    fireEvent.click(screen.getByRole("button", { name: "Nog 30 kleinere items" }));
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    slow.open();
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(rowNames()).toHaveLength(4);
    expect(rowNames()).not.toContain("f50.txt");
  }, 60_000);

  it("leaves the focus alone while a dialog is open", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    const menu = document.createElement("div");
    menu.setAttribute("role", "dialog");
    document.body.append(menu);
    fireEvent.keyDown(window, { key: "Backspace" });
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    menu.remove();
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });

  it("shows locks in both tabs, each largest file's folder, and switches tabs", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    const windowsRow = screen.getByRole("button", { name: "Inzoomen op Windows" }).closest("[data-testid=item-row]")!;
    expect(within(windowsRow as HTMLElement).getByRole("img", { name: "Beschermd door Windows" })).toBeInTheDocument();
    expect(within(windowsRow as HTMLElement).getByRole("button", { name: "Beschermd door Windows" })).toBeDisabled();
    const usersRow = screen.getByRole("button", { name: "Inzoomen op Users" }).closest("[data-testid=item-row]")!;
    expect(within(usersRow as HTMLElement).getByRole("button", { name: "Toevoegen aan opruimlijst" })).toBeEnabled();

    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    expect(screen.getByRole("tab", { name: "Grootste bestanden" })).toHaveAttribute("aria-selected", "true");
    await flush();
    expect(rowNames()).toEqual(["film.mkv", "System32", "Public", "pagefile.sys"]);
    // The file in C:\Windows is locked as its folder is; each file says where it lies below the scan root.
    const rowOf = (name: string) => screen.getByRole("button", { name }).closest("[data-testid=item-row]") as HTMLElement;
    expect(within(rowOf("System32")).getByRole("button", { name: "Beschermd door Windows" })).toBeDisabled();
    expect(within(rowOf("film.mkv")).getByRole("button", { name: "Toevoegen aan opruimlijst" })).toBeEnabled();
    expect(["film.mkv", "System32", "Public", "pagefile.sys"].map((n) => within(rowOf(n)).getByTestId("row-folder").textContent)).toEqual([
      "Users\\Veltrin",
      "Windows",
      "Users",
      "C:",
    ]);
    // Largest rows never zoom.
    fireEvent.click(screen.getByRole("button", { name: "System32" }));
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });

  it("links hover between chart and rows and shows it in the centre", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    expect(centre()).toContain("C:\\");
    const node = { id: 1, key: "n1", name: "Users", size: 600, files: 2, isDir: true } as never;
    act(() => chartProps().onHover(node));
    await flush();
    expect(document.querySelector('[data-hovered="true"]')!.textContent).toContain("Users");
    expect(centre()).toContain("Users");
    expect(centre()).toContain("60%");
    act(() => chartProps().onHover(null));
    expect(document.querySelector("[data-hovered]")).toBeNull();

    const row = screen.getByRole("button", { name: "Inzoomen op Windows" }).closest("[data-testid=item-row]")!;
    fireEvent.pointerEnter(row);
    await flush();
    expect(chart.calls.at(-1)).toEqual(["hover", 2]);
    expect(centre()).toContain("Windows");
    fireEvent.pointerLeave(row);
    expect(chart.calls.at(-1)).toEqual(["hover", null]);
  });
});

describe("cleanup", () => {
  async function withBasket(names: string[]) {
    const fb = fakeBackend();
    const view = mount(fb.backend);
    await flush();
    for (const name of names) {
      const row = screen.getByText(name, { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
      fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    }
    await flush();
    return { ...fb, ...view };
  }
  const openDrawer = (n: number) => fireEvent.click(screen.getByRole("button", { name: `Opruimlijst openen (${n})` }));
  const confirmButton = () =>
    within(screen.getByRole("complementary", { name: "Opruimlijst" })).getByRole("button", {
      name: /Naar prullenbak|Zeker weten/,
    });

  it("arms on the first click, disarms after 3000 ms, and moves on the second click", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { backend, showToast } = await withBasket(["Users", "pagefile.sys"]);
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("2");
    openDrawer(2);
    expect(screen.getByText("700 B vrijmaken")).toBeInTheDocument();
    expect(screen.getByText("C:\\Users")).toBeInTheDocument();

    fireEvent.click(confirmButton());
    await flush();
    expect(confirmButton()).toHaveTextContent("Zeker weten? 2 items");
    act(() => vi.advanceTimersByTime(2999));
    await flush();
    expect(confirmButton()).toHaveTextContent("Zeker weten? 2 items");
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(confirmButton()).toHaveTextContent("Naar prullenbak");
    expect(backend.trash).not.toHaveBeenCalled();

    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([1, 3], 4);
    expect(screen.queryByRole("complementary", { name: "Opruimlijst" })).toBeNull();
    expect(screen.queryByTestId("cleanup-badge")).toBeNull();
    expect(showToast).toHaveBeenLastCalledWith("700 B naar de prullenbak", 8000, expect.objectContaining({ label: "Ongedaan maken" }));
    expect(centre()).toContain("Vrijgemaakt");
    // The screen reloads: the lists no longer hold the moved items, and the chart gets the new slice.
    expect(rowNames()).toEqual(["Windows"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").at(-1)).toEqual(["ingest", expect.objectContaining({ size: 300 }), 0, 300 / 3300]);
  });

  it("keeps the banner a full 4000 ms after the latest move", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { showToast } = await withBasket(["pagefile.sys"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    act(() => vi.advanceTimersByTime(2000));

    const row = screen.getByText("Users", { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("600 B naar de prullenbak", 8000, expect.anything());

    act(() => vi.advanceTimersByTime(2000)); // the first banner's timer fires: the new banner is 2000 ms old
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    expect(centre()).toContain("600 B");
    act(() => vi.advanceTimersByTime(1999));
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(centre()).not.toContain("Vrijgemaakt");
  });

  it("takes no second confirmation while a move is under way", async () => {
    const { backend, gates } = await withBasket(["pagefile.sys"]);
    const slow = gate();
    gates.set("trash", slow);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledTimes(1);
    slow.open();
    await flush();
    expect(screen.queryByRole("complementary")).toBeNull();
  });

  it("keeps basket and drawer when the move fails", async () => {
    const { backend, showToast } = await withBasket(["pagefile.sys"]);
    vi.mocked(backend.trash).mockRejectedValueOnce("mislukt");
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("Verplaatsen naar de prullenbak is niet gelukt", 5000);
    expect(screen.getByRole("complementary", { name: "Opruimlijst" })).toBeInTheDocument();
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
  });

  it("undoes the move from the toast and reloads", async () => {
    const { backend, showToast } = await withBasket(["pagefile.sys"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(rowNames()).toEqual(["Users", "Windows"]);
    const action = showToast.mock.calls.at(-1)![2] as { onClick: () => void };
    act(() => action.onClick());
    await flush();
    expect(backend.undoTrash).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenLastCalledWith("1 item teruggezet");
    expect(centre()).not.toContain("Vrijgemaakt");
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
  });

  it("reports refused items and leads out of a focus that was moved", async () => {
    const { backend, showToast } = await withBasket(["Users", "Windows"].slice(0, 1));
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([1], 4);
    expect(crumbNames()).toEqual(["C:"]);
    expect(rowNames()).toEqual(["Windows", "pagefile.sys"]);
    expect(showToast).toHaveBeenLastCalledWith("600 B naar de prullenbak", 8000, expect.anything());
  });

  it("adds from the Largest tab with the copied path, and Escape closes only the drawer", async () => {
    const { backend } = await withBasket([]);
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    const row = screen.getByText("film.mkv", { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    await flush();
    expect(backend.copyPath).toHaveBeenCalledWith(111);
    expect(within(row).getByRole("button", { name: "Uit opruimlijst halen" })).toHaveAttribute("aria-pressed", "true");
    openDrawer(1);
    expect(screen.getByText("C:\\Users\\Veltrin\\film.mkv")).toBeInTheDocument();

    // Backspace still goes up with the drawer open; Escape closes only the drawer.
    act(() => chartProps().onSelect({ id: 11, key: "n11", name: "Veltrin", size: 500, files: 1, isDir: true } as never));
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users", "Veltrin"]);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(screen.getByRole("complementary", { name: "Opruimlijst" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(screen.queryByRole("complementary")).toBeNull();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });
});
