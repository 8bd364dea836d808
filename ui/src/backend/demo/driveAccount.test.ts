// The demo's trash on each drive and its account of the system drive: moved bytes stay on the drive,
// in its Recycle Bin, until an undo takes them back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, ScanDone } from "../types";
import { createDemoBackend } from "./index";
import { DEMO_TRASH } from "./driveAccount";

async function scanned(backend: Backend, path = "C:\\"): Promise<ScanDone> {
  let done: ScanDone | undefined;
  await backend.startScan(path, { onProgress: () => {}, onDone: (d) => (done = d), onError: () => {} });
  await vi.advanceTimersByTimeAsync(3000);
  return done!;
}

describe("demo trash and drive account", () => {
  let backend: Backend;
  beforeEach(() => {
    vi.useFakeTimers();
    backend = createDemoBackend();
  });
  afterEach(() => vi.useRealTimers());

  it("keeps moved bytes on the drive, in its trash, and the parts add up before, after and on undo", async () => {
    const done = await scanned(backend);
    const drives = await backend.listDrives();
    const used = drives[0].total - drives[0].free;
    const before = (await backend.driveAccount!(done.scanId))!;
    expect(before.used).toBe(used);
    expect(before.counted + before.trash + before.rest).toBe(used);
    expect(before.trash).toBe(DEMO_TRASH["C:\\"]);
    expect(before.denied).toBe(done.denied);

    const users = (await backend.children(0, 0, 1))[0];
    const result = await backend.trash([users.id], done.scanId);
    expect(result).toMatchObject({ count: 1, freed: users.size, staysOnDisk: true });
    expect((await backend.trashUsage!())[0]).toEqual({ path: "C:\\", bytes: DEMO_TRASH["C:\\"] + users.size, complete: true });
    const after = (await backend.driveAccount!(done.scanId))!;
    expect(after).toMatchObject({ used, counted: before.counted - users.size, trash: before.trash + users.size, rest: before.rest });
    expect((await backend.listDrives())[0].free).toBe(drives[0].free);

    await backend.undoTrash();
    expect((await backend.driveAccount!(done.scanId))!).toMatchObject({ counted: before.counted, trash: before.trash });
  });

  it("gives no account for another drive's scan, an earlier scan or a saved file", async () => {
    const d = await scanned(backend, "D:\\");
    expect(await backend.driveAccount!(d.scanId)).toBeNull();
    await expect(backend.driveAccount!(d.scanId - 1)).rejects.toThrow();
    const opened = await backend.openScan("C:\\Users\\Veltrin\\Documents\\C-2026-11-30.json");
    expect(await backend.driveAccount!(opened.scanId)).toBeNull();
    // A move from D: fills D:'s trash, not C:'s.
    const c = await scanned(backend, "D:\\");
    const first = (await backend.children(0, 0, 1))[0];
    await backend.trash([first.id], c.scanId);
    const usage = await backend.trashUsage!();
    expect(usage.map((u) => u.bytes)).toEqual([DEMO_TRASH["C:\\"], DEMO_TRASH["D:\\"] + first.size, 0]);
  });
});
