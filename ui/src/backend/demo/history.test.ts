import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, ScanDone } from "../types";
import { createDemoBackend, DEMO_SAVED_SCAN, SCAN_DURATION_MS } from "./index";
import { GB } from "./sampleDrive";
import { folderPaths } from "./history";
import { buildTree } from "./tree";
import { SAMPLE_DRIVE } from "./sampleDrive";

async function scanned(): Promise<{ backend: Backend; done: ScanDone }> {
  const backend = createDemoBackend();
  let done: ScanDone | undefined;
  await backend.startScan("C:\\", { onProgress: () => {}, onDone: (d) => (done = d), onError: () => {} });
  await vi.advanceTimersByTimeAsync(SCAN_DURATION_MS + 400);
  return { backend, done: done! };
}

const idOf = (path: string) => [...folderPaths(buildTree(SAMPLE_DRIVE))].find(([, p]) => p === path)![0];

describe("demo history", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps two earlier scans, newest first, whose root sizes follow from their changes", async () => {
    const { backend, done } = await scanned();
    const list = await backend.listSnapshots();
    expect(list.map((s) => s.key)).toEqual(["demo-1", "demo-2"]);
    expect(list[0].time).toBeGreaterThan(list[1].time);
    expect(list[0].time).toBeLessThan(Date.now() / 1000);
    const comparison = await backend.compareSnapshot(done.scanId, "demo-1");
    expect(comparison).toMatchObject({ key: "demo-1", before: list[0].size, size: done.size });
    // Grown 30.4 GB in six folders, the new Docker folder (38 GB), the gone backup (8.7 GB).
    expect((done.size - comparison!.before) / GB).toBeCloseTo(30.4 + 38 - 8.7, 0);
  });

  it("lists each change once: the grown folder, not its ancestors; new and gone folders at their top only", async () => {
    const { backend, done } = await scanned();
    await backend.compareSnapshot(done.scanId, "demo-1");
    const { grew, shrank } = await backend.growth(50);
    const paths = (list: typeof grew) => list.map((c) => `${c.status} ${c.path}`);
    expect(paths(grew)).toEqual([
      "past Users/Veltrin/AppData/Local/Docker",
      "grown Users/Veltrin/Videos/Vakantie 2025",
      "grown Program Files (x86)/Steam/steamapps",
      "grown Users/Veltrin/Downloads/Zip-bestanden",
      "grown Users/Veltrin/AppData/Local/Temp",
    ]);
    expect(paths(shrank)).toEqual([
      "gone Users/Veltrin/Downloads/Oude back-up",
      "shrunk Windows/SoftwareDistribution",
      "shrunk Users/Veltrin/Pictures/2024",
    ]);
    const gone = shrank[0];
    // A gone folder names the nearest folder still there, to focus.
    expect(gone).toMatchObject({ id: idOf("Users/Veltrin/Downloads"), size: 0, before: Math.round(8.7 * GB) });
    expect(grew[0].before).toBe(0);
    expect((await backend.growth(2)).grew).toHaveLength(2);
  });

  it("answers each folder's size then, past for one that grew past the threshold, null for a small folder, a file or an unknown id", async () => {
    const { backend, done } = await scanned();
    const docker = idOf("Users/Veltrin/AppData/Local/Docker");
    const videos = idOf("Users/Veltrin/Videos");
    expect(await backend.changes([videos])).toEqual([null]); // no baseline yet
    await backend.compareSnapshot(done.scanId, "demo-1");
    const view = await backend.view(videos, 0, 1);
    const film = buildTree(SAMPLE_DRIVE).find((n) => n.name === "Bruiloft Sirel en Dovan.mkv")!.id;
    const notes = idOf("Users/Veltrin/Notities");
    const [then, grewPast, small, file, unknown] = await backend.changes([videos, docker, notes, film, 1e9]);
    expect(view.size - (then as number)).toBe(Math.round(14.6 * GB));
    expect([grewPast, small, file, unknown]).toEqual(["past", null, null, null]);
    await backend.compareSnapshot(done.scanId, null);
    await expect(backend.growth(5)).rejects.toThrow("geen vergelijking");
  });

  it("refuses an unknown key and an earlier tree, and forgets everything when cleared", async () => {
    const { backend, done } = await scanned();
    await expect(backend.compareSnapshot(done.scanId, "nope")).rejects.toThrow("niet gevonden");
    await expect(backend.compareSnapshot(done.scanId - 1, "demo-1")).rejects.toThrow("verouderde scan");
    expect(await backend.clearHistory()).toBe(2);
    expect(await backend.listSnapshots()).toEqual([]);
  });

  it("opens a saved scan read-only: no history, and no move, undo or reveal", async () => {
    const { backend } = await scanned();
    await expect(backend.openScan("C:\\notes.txt")).rejects.toThrow("import:expected_number_or_folder:1:1");
    const opened = await backend.openScan(DEMO_SAVED_SCAN, "apparent");
    expect(opened).toMatchObject({ readOnly: true, measure: "apparent", scanId: 2 });
    expect(await backend.listSnapshots()).toEqual([]);
    await expect(backend.trash([1], opened.scanId)).rejects.toThrow("alleen-lezen scan");
    await expect(backend.undoTrash()).rejects.toThrow("alleen-lezen scan");
    await expect(backend.reveal(1)).rejects.toThrow("alleen-lezen scan");
    // Copying a path stays possible.
    expect(await backend.copyPath(1)).toMatch(/^C:\\/);
  });

  it("exports the current tree once per file name, refusing a stale tree", async () => {
    const { backend, done } = await scanned();
    const file = (await backend.pickFile("save", "C-2026-12-19.json"))!;
    expect(file).toMatch(/\\C-2026-12-19\.json$/);
    const written = await backend.exportScan(file, done.scanId);
    expect(written.path).toBe(file);
    expect(written.bytes).toBeGreaterThan(0);
    await expect(backend.exportScan(file, done.scanId)).rejects.toThrow("bestaat al");
    await expect(backend.exportScan("C:\\b.json", done.scanId + 1)).rejects.toThrow("verouderde scan");
  });
});
