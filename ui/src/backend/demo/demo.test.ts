import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, Measure, ScanDone, ScanProgress } from "../types";
import { createDemoBackend, isProtectedDemo } from "./index";
import { SAMPLE_DRIVE, GB } from "./sampleDrive";
import { APPARENT_RATIO, buildTree, dominant, pathOf, rng } from "./tree";

describe("sample tree", () => {
  const nodes = buildTree(SAMPLE_DRIVE);
  const root = nodes[0];
  const byPath = (p: string) => nodes.find((n) => pathOf(nodes, n.id) === p)!;

  it("draws 1025555898 / 2^32 first from the generator", () => {
    expect(rng(7)()).toBe(1025555898 / 2 ** 32);
    expect(rng(7)()).toBeCloseTo(0.2387808, 7);
  });

  it("has 51 folders, 55,624 files and about 541.35 GB", () => {
    expect(nodes.filter((n) => n.isDir)).toHaveLength(51);
    expect(root.files).toBe(55624);
    expect(nodes.filter((n) => !n.isDir)).toHaveLength(55624);
    expect(root.size / GB).toBeCloseTo(541.35, 2);
    expect(root.cats.reduce((a, b) => a + b, 0)).toBe(root.size);
  });

  it("puts the wedding film first and pagefile.sys second among the files", () => {
    const files = nodes.filter((n) => !n.isDir).sort((a, b) => b.size - a.size);
    expect(files[0]).toMatchObject({ name: "Bruiloft Sirel en Dovan.mkv", size: 19756849562 });
    expect(files[1]).toMatchObject({ name: "pagefile.sys", size: 17179869184 });
  });

  it("names spread files after their folder and keeps every folder's children largest first", () => {
    const vakantie = byPath("C:\\Users\\Veltrin\\Videos\\Vakantie 2025");
    const names = vakantie.children.map((c) => nodes[c].name);
    expect(names).toContain("vakantie-2025-0001.mp4");
    expect(names).toContain("vakantie-2025-0038.mp4");
    const unsorted = nodes.filter((n) =>
      n.children.some((c, i) => i > 0 && nodes[n.children[i - 1]].size < nodes[c].size),
    );
    expect(unsorted.map((n) => n.name)).toEqual([]);
    // Only the sparse files take less than a block.
    expect(nodes.filter((n) => !n.isDir && n.size < 4096).map((n) => n.name)).toEqual(["ontwikkel.vhdx", "test.vhdx"]);
  });

  it("gives the root the category apps and AppData archives", () => {
    expect(root.category).toBe("apps");
    expect(root.cats[3] / GB).toBeCloseTo(212.55, 1);
    expect(byPath("C:\\Users\\Veltrin\\AppData").category).toBe("archives");
  });

  it("measures apparent sizes with a fixed ratio per category, files and order kept", () => {
    const apparent = buildTree(SAMPLE_DRIVE, "apparent");
    expect(apparent).toHaveLength(nodes.length);
    // Within rounding of the unrounded sample size.
    const off = apparent
      .filter((n) => !n.isDir && nodes[n.id].size > 0)
      .map((n) => Math.abs(n.size - nodes[n.id].size * APPARENT_RATIO[n.category]));
    expect(Math.max(...off)).toBeLessThanOrEqual(2);
    expect(apparent[0].cats.reduce((a, b) => a + b, 0)).toBe(apparent[0].size);
    expect(apparent[0].files).toBe(root.files);
    expect(apparent[0].size).not.toBe(root.size);
    // Sparse files: their length, although they take nothing on the disk.
    const disks = byPath("C:\\Users\\Veltrin\\Virtuele schijven");
    expect([disks.size, apparent[disks.id].size]).toEqual([0, 64 * GB]);
  });

  it.each([
    [[10, 10, 0, 0, 0, 0], "media"],
    [[0, 10, 0, 0, 0, 10], "other"],
    [[0, 0, 0, 0, 0, 0], "other"],
    [[1, 2, 3, 3, 0, 0], "documents"],
  ] as const)("dominant %o is %s", (cats, expected) => {
    expect(dominant(cats)).toBe(expected);
  });
});

describe("isProtectedDemo", () => {
  it.each([
    ["C:\\Windows", true],
    ["c:\\windows\\Temp", true],
    ["C:\\Program Files", true],
    ["C:\\Program Files (x86)", true],
    ["C:\\ProgramData", true],
    ["C:\\Program Files\\Adobe", false],
    ["C:\\Users", false],
    ["D:\\Windows", false],
  ])("%s → %s", (path, expected) => expect(isProtectedDemo(path)).toBe(expected));
});

async function finishScan(backend: Backend, path = "C:\\", measure?: Measure) {
  const progress: ScanProgress[] = [];
  let done: ScanDone | undefined;
  const onError = vi.fn();
  await backend.startScan(path, { onProgress: (p) => progress.push(p), onDone: (d) => (done = d), onError }, measure);
  await vi.advanceTimersByTimeAsync(3000);
  return { progress, done: done!, onError };
}

describe("demo backend", () => {
  let backend: Backend;
  beforeEach(() => {
    vi.useFakeTimers();
    backend = createDemoBackend();
  });
  afterEach(() => vi.useRealTimers());

  it("leaves out what the exclusions name, counts it in scan-done, and refuses an unclosed class", async () => {
    const { done: whole } = await finishScan(backend);
    let done: ScanDone | undefined;
    const handlers = { onProgress: vi.fn(), onDone: (d: ScanDone) => (done = d), onError: vi.fn() };
    await backend.startScan("C:\\", handlers, "disk", { patterns: ["*.iso", "Users/*/AppData"], caches: false });
    await vi.advanceTimersByTimeAsync(3000);
    expect(done!.excluded).toMatchObject({ patterns: ["*.iso", "Users/*/AppData"], caches: false });
    expect(done!.excluded!.entries).toBeGreaterThanOrEqual(2);
    expect(done!.excluded!.bytes).toBeGreaterThanOrEqual(6.1 * 1024 ** 3);
    expect(done!.size).toBeLessThan(whole.size - done!.excluded!.bytes);
    await expect(backend.startScan("C:\\", handlers, "disk", { patterns: ["[abc"], caches: false })).rejects.toThrow(
      "unclosed '['",
    );
  });

  it("lists the three sample drives with C:'s free space following from the tree", async () => {
    const drives = await backend.listDrives();
    expect(drives.map((d) => [d.path, d.label, d.removable])).toEqual([
      ["C:\\", "Windows", false],
      ["D:\\", "Data", false],
      ["E:\\", "USB-stick", true],
    ]);
    const rootSize = buildTree(SAMPLE_DRIVE)[0].size;
    expect(drives[0].free).toBe(953 * GB - rootSize - 23 * GB);
    expect(drives[0].free / GB).toBeCloseTo(388.65, 2);
    expect(drives[1]).toMatchObject({ total: 1863 * GB, free: 1121 * GB });
    expect(backend.isDemo).toBe(true);
    expect(await backend.pickFolder()).toBe("C:\\");
  });

  it("refuses a view before the first scan has finished", async () => {
    await expect(backend.view(0, 5, 0)).rejects.toThrow("geen scan");
    expect(await backend.children(0, 0, 50)).toEqual([]);
  });

  it("simulates a scan in 2.6 s whose last progress equals the final totals", async () => {
    const { progress, done, onError } = await finishScan(backend, "D:\\");
    expect(progress.length).toBeGreaterThan(25);
    const last = progress[progress.length - 1];
    expect(last).toMatchObject({ files: 55624, dirs: 51, bytes: done.size, denied: 0 });
    expect(done).toMatchObject({ rootId: 0, path: "D:\\", files: 55624, dirs: 51, denied: 3, elapsedMs: 2600, measure: "disk" });
    expect(progress.every((p, i) => i === 0 || p.bytes >= progress[i - 1].bytes)).toBe(true);
    expect(progress[0].current.startsWith("D:\\")).toBe(true);
    expect(onError).not.toHaveBeenCalled();
    const root = await backend.view(0, 1, 0);
    expect(root.name).toBe("D:\\");
  });

  it("stops without further events when cancelled, keeping the last finished tree", async () => {
    await finishScan(backend);
    const onProgress = vi.fn();
    const onDone = vi.fn();
    await backend.startScan("E:\\", { onProgress, onDone, onError: vi.fn() });
    await vi.advanceTimersByTimeAsync(200);
    await backend.cancelScan();
    const seen = onProgress.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(onProgress).toHaveBeenCalledTimes(seen);
    expect(onDone).not.toHaveBeenCalled();
    expect((await backend.crumbs(0))[0].name).toBe("C:\\");
  });

  it("answers views with rest blocks and falls back to the root for ids that are not live", async () => {
    await finishScan(backend);
    const full = await backend.view(0, 5, 1 / 600);
    expect(full.children.length + full.restCount).toBe(8);
    const users = full.children.find((c) => c.name === "Users")!;
    const veltrin = users.children.find((c) => c.name === "Veltrin")!;
    const videos = veltrin.children.find((c) => c.name === "Videos")!;
    const drone = videos.children.find((c) => c.name === "Drone")!;
    // Spread files below 1/600 of the root's size are merged into the rest.
    expect(drone.children.length + drone.restCount).toBe(24);
    expect(drone.restSize + drone.children.reduce((a, c) => a + c.size, 0)).toBe(drone.size);
    const shallow = await backend.view(0, 0, 1);
    expect(shallow).toMatchObject({ children: [], restSize: 0, restCount: 0, hasChildren: true, cloud: false });
    expect(shallow.modified).toBeGreaterThan(0);
    expect((await backend.view(999999, 1, 0)).id).toBe(0);
  });

  it("pages children, lists crumbs root first and finds the largest files below a folder", async () => {
    await finishScan(backend);
    const top = await backend.children(0, 0, 50);
    expect(top.map((i) => i.name)).toEqual([
      "Users",
      "Program Files (x86)",
      "Program Files",
      "Windows",
      "pagefile.sys",
      "ProgramData",
      "hiberfil.sys",
      "swapfile.sys",
    ]);
    expect(await backend.children(0, 6, 50)).toHaveLength(2);
    const users = top[0];
    const veltrin = (await backend.children(users.id, 0, 1))[0];
    expect((await backend.crumbs(veltrin.id)).map((c) => c.name)).toEqual(["C:\\", "Users", "Veltrin"]);
    const largest = await backend.largest(0, 3);
    expect(largest.map((i) => i.name)).toEqual(["Bruiloft Sirel en Dovan.mkv", "pagefile.sys", expect.any(String)]);
    expect(largest.every((i) => !i.isDir)).toBe(true);
    expect(await backend.categories(99999999)).toEqual([0, 0, 0, 0, 0, 0]);
    expect(await backend.copyPath(veltrin.id)).toBe("C:\\Users\\Veltrin");
  });

  it("moves items to the bin, refusing protected ones, and undoes the move with all totals", async () => {
    const { done } = await finishScan(backend);
    const before = await backend.view(0, 8, 0);
    const beforeCats = await backend.categories(0);
    const top = await backend.children(0, 0, 50);
    const id = (name: string) => top.find((i) => i.name === name)!.id;
    const programFiles = await backend.children(id("Program Files"), 0, 50);
    const adobe = programFiles.find((i) => i.name === "Adobe")!;
    const windowsKids = await backend.children(id("Windows"), 0, 50);
    const temp = windowsKids.find((i) => i.name === "Temp")!;

    const result = await backend.trash([id("Windows"), temp.id, 0, adobe.id, 123456789, id("pagefile.sys")], done.scanId);
    expect(result.skipped).toEqual(["C:\\Windows", "C:\\Windows\\Temp"]);
    expect(result.count).toBe(2);
    expect(result.freed).toBe(adobe.size + 17179869184);
    const after = await backend.view(0, 0, 1);
    expect(after.size).toBe(before.size - result.freed);
    expect(after.files).toBe(before.files - adobe.files - 1);
    expect((await backend.children(id("Program Files"), 0, 50)).some((i) => i.name === "Adobe")).toBe(false);
    expect((await backend.view(adobe.id, 1, 0)).id).toBe(0);
    expect((await backend.crumbs(adobe.id)).map((c) => c.name)).toEqual(["C:\\", "Program Files", "Adobe"]);
    expect(await backend.largest(adobe.id, 5)).toEqual([]);

    expect(await backend.undoTrash()).toBe(2);
    expect(await backend.view(0, 8, 0)).toEqual(before);
    expect(await backend.categories(0)).toEqual(beforeCats);
    expect(await backend.undoTrash()).toBe(0);
  });

  it("answers every figure of an apparent-size scan in that measure, the freed amount included", async () => {
    const { done, progress } = await finishScan(backend, "C:\\", "apparent");
    const apparent = buildTree(SAMPLE_DRIVE, "apparent");
    expect(done).toMatchObject({ measure: "apparent", size: apparent[0].size });
    expect(progress[progress.length - 1].bytes).toBe(apparent[0].size);
    expect((await backend.view(0, 0, 1)).size).toBe(apparent[0].size);
    expect(await backend.categories(0)).toEqual(apparent[0].cats);
    const [largest] = await backend.largest(0, 1);
    expect(largest.size).toBe(Math.max(...apparent.filter((n) => !n.isDir).map((n) => n.size)));
    const users = (await backend.children(0, 0, 1))[0];
    expect(users.size).toBe(apparent[users.id].size);
    expect(await backend.trash([users.id], done.scanId)).toMatchObject({ count: 1, freed: apparent[users.id].size });
    // The drive cards keep what the disk holds.
    expect((await backend.listDrives())[0].free).toBe(953 * GB - buildTree(SAMPLE_DRIVE)[0].size - 23 * GB);
  });

  it("moves nothing twice when a folder and something inside it are in one batch", async () => {
    const { done } = await finishScan(backend);
    const before = await backend.view(0, 0, 1);
    const users = (await backend.children(0, 0, 1))[0];
    const veltrin = (await backend.children(users.id, 0, 1))[0];
    const result = await backend.trash([users.id, veltrin.id], done.scanId);
    expect(result.count).toBe(1);
    expect(result.freed).toBe(users.size);
    expect((await backend.view(0, 0, 1)).size).toBe(before.size - users.size);
    await backend.undoTrash();
    expect((await backend.view(0, 0, 1)).size).toBe(before.size);
  });

  it("protects nothing on a scan of D:", async () => {
    const { done } = await finishScan(backend, "D:\\");
    const windows = (await backend.children(0, 0, 50)).find((i) => i.name === "Windows")!;
    const result = await backend.trash([windows.id], done.scanId);
    expect(result).toMatchObject({ count: 1, skipped: [] });
  });

  it("refuses a move for an earlier scan's tree, or before any scan, and moves nothing", async () => {
    await expect(backend.trash([1], 0)).rejects.toThrow("geen scan");
    const first = await finishScan(backend);
    const second = await finishScan(backend);
    expect(second.done.scanId).toBeGreaterThan(first.done.scanId);
    const before = await backend.view(0, 8, 0);
    const users = (await backend.children(0, 0, 1))[0];
    await expect(backend.trash([users.id], first.done.scanId)).rejects.toThrow("verouderde scan");
    expect(await backend.view(0, 8, 0)).toEqual(before);
    expect(await backend.undoTrash()).toBe(0);
    expect(await backend.trash([users.id], second.done.scanId)).toMatchObject({ count: 1, freed: users.size });
  });
});
