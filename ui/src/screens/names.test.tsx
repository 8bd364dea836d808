// Names with control, bidirectional and invisible characters on the results screen: every place
// that shows one shows its marks, and every action still gets the item itself.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, CategoryTotals, Crumb, Item, ViewNode } from "../backend/types";
import type { ResultsPhase } from "../phase";
import type { SunburstProps } from "../sunburst/Sunburst";
import { GrowthList } from "./GrowthList";
import { ResultsScreen } from "./ResultsScreen";
import { flush } from "../../test/flush";

vi.mock("../sunburst/Sunburst", () => ({
  Sunburst: (props: SunburstProps) => (
    <div role="img" aria-label={props.label}>
      {props.children}
    </div>
  ),
}));

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
beforeEach(() => {
  // Counting numbers jump to their targets.
  vi.spyOn(window, "matchMedia").mockImplementation(
    (q: string) =>
      ({ matches: q.includes("reduced-motion"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
});

const RLO = "abc\u202Etxt.exe";
const NEWLINE = "new\nline";
const TAB = "a\tb.txt";
const RAW = /[\u0000-\u001f\u202a-\u202e]/u;

// /data (800) > "new\nline" (300) > "a\tb.txt" (300); "abc<RLO>txt.exe" (500).
const NODES: Record<number, { name: string; size: number; parent: number; isDir: boolean }> = {
  0: { name: "/data", size: 800, parent: -1, isDir: true },
  1: { name: NEWLINE, size: 300, parent: 0, isDir: true },
  2: { name: RLO, size: 500, parent: 0, isDir: false },
  11: { name: TAB, size: 300, parent: 1, isDir: false },
};

function fakeBackend() {
  const ids = Object.keys(NODES).map(Number);
  const item = (id: number): Item => ({
    id, name: NODES[id].name, size: NODES[id].size, files: NODES[id].isDir ? 1 : 1, isDir: NODES[id].isDir,
    category: "apps", modified: 0, cloud: false, denied: false, hasChildren: NODES[id].isDir,
  });
  const kids = (id: number) => ids.filter((k) => NODES[k].parent === id).sort((a, b) => NODES[b].size - NODES[a].size);
  const slice = (id: number, depth: number): ViewNode => ({
    ...item(id), children: depth > 0 ? kids(id).map((k) => slice(k, depth - 1)) : [], restSize: 0, restCount: 0,
  });
  const crumbs = (id: number): Crumb[] => (id < 0 ? [] : [...crumbs(NODES[id].parent), { id, name: NODES[id].name }]);
  const pathOf = (id: number): string => crumbs(id).map((c) => c.name).join("/");
  const backend: Backend = {
    isDemo: false,
    platform: "linux",
    listDrives: async () => [],
    pickFolder: async () => null,
    startScan: async () => () => {},
    cancelScan: async () => {},
    view: async (id, depth) => slice(id, depth),
    children: async (id, offset, limit) => kids(id).slice(offset, offset + limit).map(item),
    crumbs: async (id) => crumbs(id),
    largest: async () => [11, 2].map(item),
    categories: async (id) => [0, 0, 0, NODES[id].size, 0, 0] as CategoryTotals,
    reveal: vi.fn(async () => {}),
    trash: vi.fn(async (moved: number[]) => ({ count: moved.length, freed: 300, skipped: [] })),
    undoTrash: vi.fn(async () => 0),
    openUrl: async () => {},
    copyPath: vi.fn(async (id: number) => pathOf(id)),
    listSnapshots: async () => [],
    compareSnapshot: async () => null,
    changes: async (asked) => asked.map(() => null),
    growth: async () => ({ grew: [], shrank: [] }),
    clearHistory: async () => 0,
    exportScan: async (path) => ({ path, bytes: 0 }),
    openScan: async () => phase.done,
    pickFile: async () => null,
  };
  return backend;
}

const phase: ResultsPhase = {
  kind: "results",
  path: "/data",
  done: { rootId: 0, path: "/data", size: 800, files: 2, dirs: 2, denied: 0, elapsedMs: 1, scanId: 1, measure: "disk" },
  screen: 1,
};


const marks = (el: Element) => [...el.querySelectorAll("[data-mark]")].map((m) => m.textContent);
const row = (id: number) => screen.getAllByTestId("item-row").find((r) => r.dataset.id === String(id))!;
const crumbs = () => within(screen.getByRole("navigation", { name: "Kruimelpad" })).getAllByRole("listitem");
const centre = () => screen.getAllByTestId("center-label").at(-1)!;

async function mount() {
  const backend = fakeBackend();
  const showToast = vi.fn();
  render(
    <ResultsScreen backend={backend} phase={phase} dark={false} onRescan={vi.fn()} onHome={vi.fn()} onMenu={vi.fn()} showToast={showToast} />,
  );
  await flush();
  return { backend, showToast };
}

describe("names with hidden characters on the results screen", () => {
  it("show their marks in rows, crumbs, the centre and the chart's accessible name", async () => {
    await mount();
    const rlo = within(row(2)).getByTestId("row-name");
    expect(rlo.textContent).toBe("abc⟨U+202E⟩txt.exe");
    expect(marks(rlo)).toEqual(["⟨U+202E⟩"]);
    expect(within(row(1)).getByTestId("row-name").textContent).toBe("new\\nline");
    // The accessible names carry the same marks as text.
    expect(within(row(2)).getByRole("button", { name: "abc⟨U+202E⟩txt.exe" })).toBeInTheDocument();
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("Verdeling van /data: grootste is abc⟨U+202E⟩txt.exe, 500 B");

    // Pointing at a row shows its name in the centre.
    const open = within(row(2)).getByRole("button", { name: "abc⟨U+202E⟩txt.exe" });
    fireEvent.focus(open);
    await flush();
    expect(marks(centre())).toEqual(["⟨U+202E⟩"]);
    fireEvent.blur(open);
    await flush();

    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op new\\nline" }));
    await flush();
    expect(crumbs().map((c) => c.textContent)).toEqual(["/data", "new\\nline"]);
    expect(marks(crumbs()[1])).toEqual(["\\n"]);
    expect(marks(centre())).toEqual(["\\n"]);
    expect(within(row(11)).getByTestId("row-name").textContent).toBe("a\\tb.txt");
    for (const el of [...screen.getAllByTestId("item-row"), ...crumbs(), centre()]) expect(el.textContent).not.toMatch(RAW);
  });

  it("show their marks in the Largest tab's folder line and in the drawer", async () => {
    await mount();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    expect(within(row(11)).getByTestId("row-folder").textContent).toBe("new\\nline");

    fireEvent.click(screen.getByRole("tab", { name: "Inhoud" }));
    await flush();
    fireEvent.click(within(row(2)).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op new\\nline" }));
    await flush();
    fireEvent.click(within(row(11)).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (2)" }));
    const drawer = screen.getByRole("complementary", { name: "Opruimlijst" });
    const entries = within(drawer).getAllByRole("listitem");
    expect(entries.map((e) => marks(e))).toEqual([["⟨U+202E⟩", "⟨U+202E⟩"], ["\\t", "\\n", "\\t"]]);
    expect(entries[1].textContent).toContain("a\\tb.txt/data/new\\nline/a\\tb.txt");
    expect(within(drawer).getByRole("button", { name: "Uit opruimlijst halen: a\\tb.txt" })).toBeInTheDocument();
    expect(drawer.textContent).not.toMatch(RAW);
  });

  it("leave every action the item itself", async () => {
    const { backend } = await mount();
    fireEvent.click(within(row(2)).getByRole("button", { name: "Openen in Verkenner" }));
    fireEvent.click(within(row(2)).getByRole("button", { name: "Pad kopiëren" }));
    await flush();
    expect(backend.reveal).toHaveBeenCalledWith(2);
    expect(backend.copyPath).toHaveBeenCalledWith(2);
    await expect(vi.mocked(backend.copyPath).mock.results[0].value).resolves.toBe("/data/" + RLO);

    fireEvent.click(within(row(2)).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (1)" }));
    const confirm = within(screen.getByRole("complementary")).getByRole("button", { name: "Naar prullenbak" });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([2], 1);
  });
});

describe("the growth list", () => {
  it("shows the marks of a grown and a gone folder, in the rows and their accessible names", () => {
    const grew = { id: 1, name: NEWLINE, path: NEWLINE, size: 300, before: 100, status: "grown" as const };
    const gone = { id: 4, name: "x\u202Ey", path: NEWLINE + "/x\u202Ey", size: 0, before: 50, status: "gone" as const };
    render(<GrowthList growth={{ grew: [grew], shrank: [gone] }} since="1 dec" rootName="/data" onFocus={vi.fn()} />);
    const [up, down] = screen.getAllByTestId("growth-row");
    expect(marks(within(up).getByTestId("growth-name"))).toEqual(["\\n"]);
    expect(up).toHaveAccessibleName("new\\nline tonen in de inhoud: +200 B");
    expect(marks(down)).toEqual(["⟨U+202E⟩", "\\n", "⟨U+202E⟩"]);
    expect(down).toHaveAccessibleName("x⟨U+202E⟩y is weg; new\\nline tonen: −50 B");
  });
});
