import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_ERRORS } from "../errors";
import type { FilterSpec } from "../types";
import { ageBounds, agesOf } from "./ages";
import { applyFilter, matchingOf, specProblem } from "./filter";
import { createDemoBackend } from "./index";
import { compareNames, sortedIds } from "./order";
import type { SampleEntry } from "./sampleDrive";
import { buildTree, newestBelow, pathOf, type DemoNode } from "./tree";

const NOW = Date.UTC(2026, 11, 19, 12) / 1000;
const DAY = 86_400;
const f = (name: string, size: number, category: "media" | "documents" | "archives" | "other"): SampleEntry => ({
  kind: "file",
  name,
  size,
  category,
});
const dir = (name: string, entries: SampleEntry[]): SampleEntry => ({ kind: "folder", name, entries });

/** A small tree with set times (days before NOW). */
function fixture(): DemoNode[] {
  const tree = buildTree(
    dir("Scanroot", [
      dir("node_modules", [f("a.js", 100, "documents"), dir("lib", [f("b.js", 50, "documents")])]),
      dir("Media", [f("film.mkv", 1000, "media"), f("clip.MP4", 300, "media")]),
      f("disk.iso", 500, "archives"),
      dir("Empty", []),
      f("file2.txt", 10, "other"),
      f("file10.txt", 20, "other"),
    ]),
    "disk",
    NOW,
  );
  const ages: Record<string, number> = {
    "a.js": 3,
    "b.js": 40,
    "film.mkv": 400,
    "clip.MP4": 1000,
    "disk.iso": 3000,
    "file2.txt": 100,
    "file10.txt": 100,
  };
  for (const n of tree) if (!n.isDir) n.modified = NOW - ages[n.name] * DAY;
  // Children come after their folder, so a backward pass sees every folder's children first.
  for (let i = tree.length - 1; i >= 0; i--) if (tree[i].isDir) tree[i].modified = newestBelow(tree, tree[i]);
  return tree;
}

const byName = (nodes: DemoNode[], name: string) => nodes.find((n) => n.name === name)!;
const shownFiles = (nodes: DemoNode[]) =>
  nodes
    .filter((n) => !n.isDir && !n.removed)
    .map((n) => n.name)
    .sort();

describe("demo filter", () => {
  const tree = fixture();

  it.each<[string, FilterSpec, string[]]>([
    ["a folder's name takes every file below it", { name: "node_modules" }, ["a.js", "b.js"]],
    ["a glob is over the whole name", { name: "*.iso" }, ["disk.iso"]],
    ["a glob ignores ASCII case", { name: "*.mp4" }, ["clip.MP4"]],
    ["a substring ignores case and matches folders", { name: "MEDIA" }, ["clip.MP4", "film.mkv"]],
    ["a substring inside a name", { name: "ile1" }, ["file10.txt"]],
    ["the scanned folder's own name is no match", { name: "scanroot" }, []],
    ["a glob over part of a name is no match", { name: "*.is" }, []],
    ["categories", { categories: ["media", "archives"] }, ["clip.MP4", "disk.iso", "film.mkv"]],
    ["minSize is inclusive", { minSize: 300 }, ["clip.MP4", "disk.iso", "film.mkv"]],
    ["modifiedBefore is exclusive", { modifiedBefore: NOW - 400 * DAY }, ["clip.MP4", "disk.iso"]],
    ["modifiedAfter is inclusive", { modifiedAfter: NOW - 40 * DAY }, ["a.js", "b.js"]],
    ["parts combine with AND", { name: "node_modules", minSize: 60 }, ["a.js"]],
  ])("%s", (_, spec, files) => {
    const { nodes } = applyFilter(tree, spec);
    expect(shownFiles(nodes)).toEqual(files);
    const root = nodes[0];
    expect(root.files).toBe(files.length);
    expect(root.size).toBe(files.reduce((a, name) => a + byName(tree, name).size, 0));
    expect(root.cats.reduce((a, b) => a + b, 0)).toBe(root.size);
  });

  it("leaves out folders without a match and gives a folder the newest matching time", () => {
    const { nodes } = applyFilter(tree, { minSize: 300 });
    const names = nodes[0].children.map((c) => nodes[c].name);
    expect(names).toEqual(["Media", "disk.iso"]);
    expect(byName(nodes, "node_modules").removed).toBe(true);
    expect(byName(nodes, "Empty").removed).toBe(true);
    const media = byName(nodes, "Media");
    expect(media).toMatchObject({ size: 1300, files: 2, modified: NOW - 400 * DAY, category: "media" });
    // The newest matching file of all is film.mkv; unfiltered it is a.js.
    expect(nodes[0].modified).toBe(NOW - 400 * DAY);
    expect(tree[0].modified).toBe(NOW - 3 * DAY);
  });

  it("takes a folder below a name match whole only while all its files match", () => {
    const all = matchingOf(applyFilter(tree, { name: "node_modules" }).nodes, applyFilter(tree, { name: "node_modules" }), 0, 100);
    expect(all.items.map((e) => [e.path, e.files, e.isDir])).toEqual([["Scanroot\\node_modules", 2, true]]);
    expect(all).toMatchObject({ entries: 1, files: 2, bytes: 150 });
    const some = applyFilter(tree, { name: "node_modules", minSize: 60 });
    expect(matchingOf(some.nodes, some, 0, 100).items.map((e) => e.path)).toEqual(["Scanroot\\node_modules\\a.js"]);
    // Without a filter every file is an entry; the limit cuts the list, not the count.
    const none = matchingOf(tree, null, 0, 2);
    expect(none.items.map((e) => pathOf(tree, e.id))).toEqual(["Scanroot\\Media\\film.mkv", "Scanroot\\Media\\clip.MP4"]);
    expect(none).toMatchObject({ entries: 7, files: 7 });
  });

  it.each<[FilterSpec, string]>([
    [{ name: "[abc" }, BRIDGE_ERRORS.badPattern],
    [{ name: "x".repeat(4097) }, BRIDGE_ERRORS.badPattern],
    [{ name: "\uD800x" }, BRIDGE_ERRORS.patternNotUtf8],
    [{ categories: ["videos" as "media"] }, BRIDGE_ERRORS.unknownCategory],
    [{ minSize: -1 }, BRIDGE_ERRORS.badMinSize],
    [{ minSize: 1.5 }, BRIDGE_ERRORS.badMinSize],
    [{ modifiedAfter: 10.5 }, BRIDGE_ERRORS.badDateRange],
    [{ modifiedAfter: 100, modifiedBefore: 100 }, BRIDGE_ERRORS.badDateRange],
  ])("refuses %j", (spec, error) => {
    expect(specProblem(spec)).toBe(error);
  });

  it("takes a pattern of exactly 4096 bytes, an emoji and a closed class", () => {
    expect(specProblem({ name: "x".repeat(4096) })).toBeNull();
    expect(specProblem({ name: "😀" })).toBeNull();
    expect(specProblem({ name: "[abc]*" })).toBeNull();
  });
});

describe("demo child order", () => {
  const tree = fixture();
  const names = (ids: number[]) => ids.map((id) => tree[id].name);
  const top = tree[0].children;

  it.each([
    ["size", undefined, ["Media", "disk.iso", "node_modules", "file10.txt", "file2.txt", "Empty"]],
    ["name", undefined, ["disk.iso", "Empty", "file2.txt", "file10.txt", "Media", "node_modules"]],
    ["files", undefined, ["Media", "node_modules", "disk.iso", "file2.txt", "file10.txt", "Empty"]],
    ["modified", undefined, ["node_modules", "file2.txt", "file10.txt", "Media", "disk.iso", "Empty"]],
  ] as const)("sorts by %s", (sort, order, expected) => {
    const ids = sortedIds(tree, top, sort, order);
    expect(names(ids)).toEqual(expected);
    // The other order is exactly the list read backwards.
    expect(names(sortedIds(tree, top, sort, sort === "name" ? "desc" : "asc"))).toEqual([...expected].reverse());
  });

  it("compares names by digit runs, without ASCII case, raw text last", () => {
    const sorted = ["file10", "File2", "file2", "file02", "a", "B", "file9999999999999999999"].sort(compareNames);
    expect(sorted).toEqual(["a", "B", "File2", "file02", "file2", "file10", "file9999999999999999999"]);
  });
});

describe("demo ages", () => {
  it("puts each file in its band and answers the bounds", () => {
    const tree = fixture();
    const { bands, bounds } = agesOf(tree, 0, NOW);
    expect(bounds).toEqual([Date.UTC(2026, 11, 1) / 1000, Date.UTC(2026, 0, 1) / 1000, NOW - 730 * DAY, NOW - 1826 * DAY]);
    expect(bands.map((b) => [b.band, b.files, b.bytes])).toEqual([
      ["thisMonth", 1, 100],
      ["thisYear", 3, 80],
      ["oneToTwoYears", 1, 1000],
      ["twoToFiveYears", 1, 300],
      ["older", 1, 500],
    ]);
  });

  it("turns February 29 into February 28 years back", () => {
    const leap = Date.UTC(2028, 1, 29, 6, 30) / 1000;
    expect(ageBounds(leap).slice(2)).toEqual([Date.UTC(2026, 1, 28, 6, 30) / 1000, Date.UTC(2023, 1, 28, 6, 30) / 1000]);
  });
});

describe("demo backend under a filter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function scanned() {
    const backend = createDemoBackend();
    await backend.startScan("C:\\", { onProgress: () => {}, onDone: () => {}, onError: () => {} });
    await vi.advanceTimersByTimeAsync(3000);
    return backend;
  }

  it("answers views, children, largest and categories for the matching files, and a new scan clears it", async () => {
    const backend = await scanned();
    const result = await backend.setFilter!({ name: "*.iso" }, 0);
    expect(result).toEqual({ active: true, root: { files: 2, bytes: expect.any(Number) }, focus: result.root });
    expect((await backend.children(0, 0, 50)).map((i) => i.name)).toEqual(["Users"]);
    expect((await backend.largest(0, 10)).map((i) => i.name)).toEqual(["Windows11.iso", "ubuntu-24.04-desktop.iso"]);
    const cats = await backend.categories(0);
    expect(cats[4]).toBe(result.root.bytes);
    expect((await backend.view(0, 8, 0)).size).toBe(result.root.bytes);
    expect((await backend.ages!(0)).bands.reduce((a, b) => a + b.files, 0)).toBe(2);
    expect(await backend.setFilter!({}, 999999)).toMatchObject({ active: false, focus: null });
    expect(await backend.children(0, 0, 50)).toHaveLength(8);
    await backend.setFilter!({ name: "*.iso" });
    await backend.startScan("C:\\", { onProgress: () => {}, onDone: () => {}, onError: () => {} });
    await vi.advanceTimersByTimeAsync(3000);
    expect(await backend.children(0, 0, 50)).toHaveLength(8);
  });

  it("pages children in the asked order and refuses an unknown one", async () => {
    const backend = await scanned();
    const all = (await backend.children(0, 0, 50, "name", "desc")).map((i) => i.name);
    const paged = [...(await backend.children(0, 0, 3, "name", "desc")), ...(await backend.children(0, 3, 50, "name", "desc"))];
    expect(paged.map((i) => i.name)).toEqual(all);
    expect(all[0]).toBe("Windows");
    await expect(backend.children(0, 0, 5, "colour" as "name")).rejects.toThrow(BRIDGE_ERRORS.unknownSort);
    await expect(backend.setFilter!({ minSize: -3 })).rejects.toThrow(BRIDGE_ERRORS.badMinSize);
  });

  it("keeps the filter's figures right through a move to the trash and its undo", async () => {
    const backend = await scanned();
    const before = await backend.setFilter!({ name: "*.iso" }, 0);
    const iso = (await backend.largest(0, 1))[0];
    await backend.trash([iso.id], 1);
    expect((await backend.setFilter!({ name: "*.iso" }, 0)).root.files).toBe(1);
    await backend.undoTrash();
    expect((await backend.setFilter!({ name: "*.iso" }, 0)).root).toEqual(before.root);
  });

  it("spreads the sample's times over years, so the age view shows every band", async () => {
    const backend = await scanned();
    const { bands } = await backend.ages!(0);
    expect(bands.every((b) => b.files > 0)).toBe(true);
  });
});
