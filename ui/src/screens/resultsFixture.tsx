// The results screen's suites share this: a small fake drive behind a fake backend, the screen
// mounted on it, and the queries the suites read it with.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import type { Backend, CategoryTotals, Crumb, Item, TrashResult, ViewNode } from "../backend/types";
import type { ResultsPhase } from "../phase";
import type { SunburstProps } from "../sunburst/Sunburst";
import { ResultsScreen } from "./ResultsScreen";
import { chart } from "./resultsChartStub";

export { chart };
export const chartProps = () => chart.props as SunburstProps;

/** The hooks every results suite runs: no animations, counting numbers at their targets, a fresh chart record. */
export function useResultsSuite(): void {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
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
}



// A small drive: C:\ (1000) > Users (600) > Veltrin (500) > film.mkv (500); Public (100);
// Windows (300) > System32 (300); pagefile.sys (100).
export interface FakeNode {
  id: number;
  name: string;
  size: number;
  isDir: boolean;
  parent: number;
  children: number[];
  removed?: boolean;
}

export function fakeTree(many = false): Map<number, FakeNode> {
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

export type Gate = { promise: Promise<void>; open: () => void };
export function gate(): Gate {
  let open = () => {};
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
}

export function fakeBackend(many = false) {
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

export const phase: ResultsPhase = {
  kind: "results",
  path: "C:\\",
  drive: { path: "C:\\", label: "Windows", total: 4000, free: 3000, used: 1000, reserved: 0, removable: false },
  done: { rootId: 0, path: "C:\\", size: 1000, files: 4, dirs: 4, denied: 0, elapsedMs: 10, scanId: 4, measure: "disk" },
  screen: 1,
};

export function mount(backend: Backend) {
  const showToast = vi.fn();
  const props = { backend, phase, dark: false, onRescan: vi.fn(), onHome: vi.fn(), onMenu: vi.fn(), showToast };
  const view = render(<ResultsScreen {...props} />);
  return { ...view, showToast, props };
}

// The list found by its id: a query by role and name walks the whole document's accessible names,
// and a wait that repeats it on every change took a third of the time it waited for.
export const resultsList = () => {
  const list = document.getElementById("results-list");
  if (!list) throw new Error("no results list");
  return list;
};
export const rowNames = () =>
  within(resultsList())
    .queryAllByTestId("item-row")
    .filter((r) => !r.closest("[inert]"))
    .map((r) => r.querySelector(".truncate")!.textContent);
export const crumbNames = () =>
  within(screen.getByRole("navigation", { name: "Kruimelpad" }))
    .getAllByRole("listitem")
    .map((li) => li.textContent);
export const centre = () => screen.getAllByTestId("center-label").at(-1)!.textContent;
/** The row of the contents list that shows `name`. */
export const rowOf = (name: string) =>
  within(resultsList()).getByText(name, { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
/** Opens the cleanup drawer, which holds `count` items, and confirms their move to the trash. */
export function moveBasketToTrash(count: number) {
  fireEvent.click(screen.getByRole("button", { name: `Opruimlijst openen (${count})` }));
  const drawer = screen.getByRole("complementary", { name: "Opruimlijst" });
  const confirm = () => within(drawer).getByRole("button", { name: /Naar prullenbak|Zeker weten/ });
  fireEvent.click(confirm());
  fireEvent.click(confirm());
}
