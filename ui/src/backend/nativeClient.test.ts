import { describe, expect, it, vi } from "vitest";
import type { HostBridge } from "./bridge";
import { createNativeBackend } from "./nativeClient";

/** A host whose events can be fired by the test; start_scan can finish the scan before it answers. */
function fakeHost(onStart?: (fire: (event: string, payload: unknown) => void) => void) {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const log: string[] = [];
  const fire = (event: string, payload: unknown) => listeners.get(event)?.forEach((cb) => cb(payload));
  const host: HostBridge = {
    platform: "linux",
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      log.push(`invoke ${command} ${JSON.stringify(args ?? null)}`);
      if (command === "start_scan") onStart?.(fire);
      if (command === "get_path") return "/home/v/a.txt";
      if (command === "get_view") return { id: 0 };
      if (command === "trash_items") throw "onbekend";
      return null;
    }),
    listen: vi.fn(async (event: string, cb: (p: unknown) => void) => {
      await Promise.resolve();
      log.push(`listen ${event}`);
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => {
        log.push(`unlisten ${event}`);
        listeners.get(event)!.delete(cb);
      };
    }),
    pickFolder: vi.fn(async () => null),
    openUrl: vi.fn(async () => {}),
  };
  return { host, log, fire };
}

describe("native backend", () => {
  it("subscribes to all three events before starting, so a scan that ends at once still arrives", async () => {
    const { host, log } = fakeHost((fire) => fire("scan-done", { rootId: 0, path: "/data" }));
    const backend = createNativeBackend(host);
    const onDone = vi.fn();
    const end = await backend.startScan("/data", { onProgress: vi.fn(), onDone, onError: vi.fn() });
    expect(log.slice(0, 4)).toEqual([
      "listen scan-progress",
      "listen scan-done",
      "listen scan-error",
      'invoke start_scan {"path":"/data","apparent":false}',
    ]);
    // A host that does not name the measure counted disk usage.
    expect(onDone).toHaveBeenCalledWith({ rootId: 0, path: "/data", measure: "disk" });
    end();
    expect(log.filter((l) => l.startsWith("unlisten"))).toHaveLength(3);
    expect(backend.platform).toBe("linux");
    expect(backend.isDemo).toBe(false);
  });

  it("asks for the apparent size when the scan is to measure it, and keeps the measure the host names", async () => {
    const { host, log } = fakeHost((fire) => fire("scan-done", { rootId: 0, path: "/data", measure: "apparent" }));
    const backend = createNativeBackend(host);
    const onDone = vi.fn();
    (await backend.startScan("/data", { onProgress: vi.fn(), onDone, onError: vi.fn() }, "apparent"))();
    expect(log).toContain('invoke start_scan {"path":"/data","apparent":true}');
    expect(onDone).toHaveBeenCalledWith({ rootId: 0, path: "/data", measure: "apparent" });
  });

  it("passes a late reveal failure on with its path and text", async () => {
    const { host, fire, log } = fakeHost();
    const backend = createNativeBackend(host);
    const handler = vi.fn();
    const end = await backend.onRevealFailed!(handler);
    fire("reveal-failed", { path: "/home/v/a.txt", error: "no handler for folders" });
    expect(handler).toHaveBeenCalledWith({ path: "/home/v/a.txt", error: "no handler for folders" });
    end();
    expect(log).toContain("unlisten reveal-failed");
  });

  it("sends commands with their argument keys and rejects with the host's text", async () => {
    const { host, log } = fakeHost();
    const backend = createNativeBackend(host);
    await backend.view(4, 5, 1 / 600);
    await backend.children(4, 0, 50);
    await backend.largest(4, 50);
    await backend.crumbLists!([4, 9]);
    expect(log).toEqual([
      `invoke get_view {"id":4,"depth":5,"minRatio":${1 / 600}}`,
      'invoke get_children {"id":4,"offset":0,"limit":50}',
      'invoke get_largest {"id":4,"limit":50}',
      'invoke get_crumb_lists {"ids":[4,9]}',
    ]);
    await expect(backend.trash([1, 2], 7)).rejects.toThrow("onbekend");
    expect(log.at(-1)).toBe('invoke trash_items {"ids":[1,2],"scanId":7}');
  });

  it("gives nothing for a cancelled or odd folder dialog answer", async () => {
    const { host } = fakeHost();
    const backend = createNativeBackend(host);
    expect(await backend.pickFolder()).toBeNull();
    vi.mocked(host.pickFolder).mockResolvedValueOnce(42 as unknown as string);
    expect(await backend.pickFolder()).toBeNull();
    vi.mocked(host.pickFolder).mockResolvedValueOnce("/home/v");
    expect(await backend.pickFolder()).toBe("/home/v");
  });

  it("copyPath fails when the clipboard refuses, although the path was found", async () => {
    const { host } = fakeHost();
    const writeText = vi.fn(async () => {
      throw new DOMException("denied", "NotAllowedError");
    });
    const backend = createNativeBackend(host, () => ({ writeText }) as unknown as Clipboard);
    await expect(backend.copyPath(3)).rejects.toThrow();
    expect(writeText).toHaveBeenCalledWith("/home/v/a.txt");
    const ok = createNativeBackend(host, () => ({ writeText: vi.fn(async () => {}) }) as unknown as Clipboard);
    expect(await ok.copyPath(3)).toBe("/home/v/a.txt");
  });

  it("ends the subscriptions when start_scan fails", async () => {
    const { host, log } = fakeHost(() => {
      throw "geen scan";
    });
    const backend = createNativeBackend(host);
    await expect(backend.startScan("/x", { onProgress: vi.fn(), onDone: vi.fn(), onError: vi.fn() })).rejects.toThrow(
      "geen scan",
    );
    expect(log.filter((l) => l.startsWith("unlisten"))).toHaveLength(3);
  });
});
