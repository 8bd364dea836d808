// The demo's refresh of one folder: a few sizes below it change, every folder above agrees, and the
// answer names a new tree whose ids below the folder the page lets go of.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_ERRORS } from "../errors";
import type { Backend, Item, ScanDone } from "../types";
import { createDemoBackend } from "./index";

async function scanned(backend: Backend): Promise<ScanDone> {
  let done: ScanDone | undefined;
  await backend.startScan("C:\\", { onProgress: vi.fn(), onDone: (d) => (done = d), onError: vi.fn() });
  await vi.advanceTimersByTimeAsync(3000);
  return done!;
}

const childNamed = async (backend: Backend, id: number, name: string): Promise<Item> =>
  (await backend.children(id, 0, 1000)).find((c) => c.name === name)!;

describe("demo refresh", () => {
  let backend: Backend;
  beforeEach(() => {
    vi.useFakeTimers();
    backend = createDemoBackend();
  });
  afterEach(() => vi.useRealTimers());

  it("changes a few sizes below the folder only, and the sums above agree", async () => {
    const done = await scanned(backend);
    const users = await childNamed(backend, 0, "Users");
    const windowsBefore = (await childNamed(backend, 0, "Windows")).size;
    const rootBefore = (await backend.view(0, 0, 0)).size;
    const r = await backend.refreshFolder!(users.id, done.scanId);
    expect(r).toMatchObject({ scanId: done.scanId + 1, id: users.id, shift: 0 });
    expect(r.end).toBeGreaterThan(users.id + 1);
    const after = await childNamed(backend, 0, "Users");
    expect(after.size).not.toBe(users.size);
    expect(r.size).toBe(after.size);
    expect((await childNamed(backend, 0, "Windows")).size).toBe(windowsBefore);
    expect(r.rootSize).toBe(rootBefore - users.size + after.size);
    const root = await backend.view(0, 1, 0);
    expect(root.size).toBe(r.rootSize);
    expect(root.children.reduce((s, c) => s + c.size, root.restSize)).toBe(root.size);
    // A second refresh changes other files again.
    const again = await backend.refreshFolder!(users.id, r.scanId);
    expect(again.size).not.toBe(r.size);
  });

  it("refuses an old tree's scanId, a file and an unknown id", async () => {
    const done = await scanned(backend);
    const users = await childNamed(backend, 0, "Users");
    const file = (await backend.largest(0, 1))[0];
    await expect(backend.refreshFolder!(users.id, done.scanId + 7)).rejects.toThrow(BRIDGE_ERRORS.staleScan);
    await expect(backend.refreshFolder!(file.id, done.scanId)).rejects.toThrow(BRIDGE_ERRORS.notFolder);
    await expect(backend.refreshFolder!(-1, done.scanId)).rejects.toThrow(BRIDGE_ERRORS.unknown);
    await expect(backend.trash([file.id], done.scanId)).resolves.toMatchObject({ count: 1 });
  });
});
