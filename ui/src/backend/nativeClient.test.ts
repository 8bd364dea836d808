import { describe, expect, it, vi } from "vitest";
import type { HostBridge } from "./bridge";
import type { ListFolders } from "./chooser";
import { createNativeBackend } from "./nativeClient";
import type { Backend } from "./types";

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
      if (command === "open_scan" && args?.path === "/bad.json") throw "regel 3, kolom 17: verwachtte ':'";
      if (command === "open_scan") return { rootId: 0, path: "/x", size: 10, scanId: 4, readOnly: true };
      if (command === "get_changes") return (args!.ids as number[]).map((id) => (id % 2 === 0 ? id * 10 : id % 3 === 0 ? "past" : id % 5 === 0 ? "new" : null));
      if (command === "get_last_move") return { items: 2, bytes: 5, names: ["a", 7, "b"], at: 9 };
      if (command === "clear_history") return { removed: 3 };
      if (command === "list_snapshots") return [{ key: "a", time: 1, size: 2, files: 3 }];
      if (command === "get_start_file") return "/home/v/saved.json";
      if (command === "get_documents_folder") return "/home/v/Documenten";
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
    pickFile: vi.fn(async () => null),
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
    expect(onDone).toHaveBeenCalledWith({ rootId: 0, path: "/data", measure: "disk", readOnly: false });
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
    expect(onDone).toHaveBeenCalledWith({ rootId: 0, path: "/data", measure: "apparent", readOnly: false });
  });

  it("counts lengths on Windows, whose listings carry no other measure, whatever the setting", async () => {
    const { host, log } = fakeHost();
    const backend = createNativeBackend({ ...host, platform: "windows" });
    (await backend.startScan("C:\\", { onProgress: vi.fn(), onDone: vi.fn(), onError: vi.fn() }, "disk"))();
    expect(log).toContain('invoke start_scan {"path":"C:\\\\","apparent":true}');
    expect(backend.platform).toBe("windows");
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

  it("sends the filter's, sort's and age view's arguments only where they are given", async () => {
    const { host, log } = fakeHost();
    const backend = createNativeBackend(host);
    await backend.children(4, 10, 50, "name");
    await backend.children(4, 10, 50, "modified", "asc");
    await backend.setFilter!({ name: "*.iso", categories: ["archives"], minSize: 5 }, 3);
    await backend.setFilter!({});
    await backend.clearFilter!();
    await backend.matchingFiles!(0, 10000);
    await backend.ages!(2);
    await backend.ages!(2, 1718409600);
    expect(log).toEqual([
      'invoke get_children {"id":4,"offset":10,"limit":50,"sort":"name"}',
      'invoke get_children {"id":4,"offset":10,"limit":50,"sort":"modified","order":"asc"}',
      'invoke set_filter {"name":"*.iso","categories":["archives"],"minSize":5,"focus":3}',
      "invoke set_filter {}",
      "invoke clear_filter null",
      'invoke get_matching_files {"id":0,"limit":10000}',
      'invoke get_ages {"id":2}',
      'invoke get_ages {"id":2,"now":1718409600}',
    ]);
  });

  it("gives nothing for a cancelled or odd folder dialog answer", async () => {
    const { host } = fakeHost();
    const backend = createNativeBackend(host);
    expect(await backend.pickFolder()).toBeNull();
    vi.mocked(host.pickFolder!).mockResolvedValueOnce(42 as unknown as string);
    expect(await backend.pickFolder()).toBeNull();
    vi.mocked(host.pickFolder!).mockResolvedValueOnce("/home/v");
    const texts = { title: "Kies een map om te scannen", accept: "Kiezen", cancel: "Annuleren" };
    expect(await backend.pickFolder({ texts })).toBe("/home/v");
    expect(host.pickFolder).toHaveBeenLastCalledWith(texts);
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

  it.each([
    ["listSnapshots", (b: Backend) => b.listSnapshots(), 'invoke list_snapshots {}', [{ key: "a", time: 1, size: 2, files: 3 }]],
    ["compareSnapshot", (b: Backend) => b.compareSnapshot(7, "k1"), 'invoke compare_snapshot {"scanId":7,"key":"k1"}', null],
    ["compareSnapshot off", (b: Backend) => b.compareSnapshot(7, null), 'invoke compare_snapshot {"scanId":7,"key":null}', null],
    ["growth", (b: Backend) => b.growth(20), 'invoke get_growth {"limit":20}', null],
    ["clearHistory", (b: Backend) => b.clearHistory(), 'invoke clear_history {}', 3],
    ["exportScan", (b: Backend) => b.exportScan("/tmp/a.json", 7), 'invoke export_scan {"path":"/tmp/a.json","scanId":7}', null],
    ["startFile", (b: Backend) => b.startFile!(), "invoke get_start_file null", "/home/v/saved.json"],
    ["documentsFolder", (b: Backend) => b.documentsFolder!(), "invoke get_documents_folder null", "/home/v/Documenten"],
  ] as const)("%s sends its command with the contract's keys", async (_name, run, line, expected) => {
    const { host, log } = fakeHost();
    expect(await run(createNativeBackend(host))).toEqual(expected);
    expect(log).toEqual([line]);
  });

  it("takes the last move as the native side describes it, and no move where it answers none", async () => {
    const { host, log } = fakeHost();
    expect(await createNativeBackend(host).lastMove!()).toEqual({ items: 2, bytes: 5, names: ["a", "b"], at: 9 });
    expect(log).toEqual(["invoke get_last_move null"]);
    for (const answer of [null, {}, { items: 0, bytes: 0, names: [], at: 1 }, "3"]) {
      const none = createNativeBackend({ ...host, invoke: vi.fn(async () => answer) });
      expect(await none.lastMove!()).toBeNull();
    }
  });

  it("asks for changes at most a thousand ids at a time and keeps the answers in order", async () => {
    const { host, log } = fakeHost();
    const ids = Array.from({ length: 2300 }, (_, i) => i);
    const answer = await createNativeBackend(host).changes(ids);
    expect(log.map((l) => (JSON.parse(l.slice("invoke get_changes ".length)) as { ids: number[] }).ids.length)).toEqual([
      1000, 1000, 300,
    ]);
    expect(answer).toHaveLength(2300);
    // Only a size or "past" passes; any other word is nothing known.
    expect(answer.slice(0, 6)).toEqual([0, null, 20, "past", 40, null]);
    expect(answer[2298]).toBe(22980);
    expect(await createNativeBackend(host).changes([])).toEqual([]);
  });

  it("opens a saved scan in the chosen measure as a read-only tree, and passes a bad file's text on", async () => {
    const { host, log } = fakeHost();
    const backend = createNativeBackend(host);
    expect(await backend.openScan("/home/v/s.json", "apparent")).toMatchObject({ scanId: 4, readOnly: true, measure: "disk" });
    expect(log).toEqual(['invoke open_scan {"path":"/home/v/s.json","apparent":true}']);
    await expect(backend.openScan("/bad.json")).rejects.toThrow("regel 3, kolom 17: verwachtte ':'");
    expect(log.at(-1)).toBe('invoke open_scan {"path":"/bad.json","apparent":false}');
  });

  it("passes the file dialog's mode, suggested name and texts, and gives nothing for a cancelled or odd answer", async () => {
    const { host } = fakeHost();
    const backend = createNativeBackend(host);
    const texts = { title: "Scan opslaan als", accept: "Opslaan", cancel: "Annuleren" };
    expect(await backend.pickFile("open")).toBeNull();
    vi.mocked(host.pickFile!).mockResolvedValueOnce("/home/v/Users-2026-12-19.json");
    expect(await backend.pickFile("save", "Users-2026-12-19.json", { texts })).toBe("/home/v/Users-2026-12-19.json");
    expect(host.pickFile).toHaveBeenLastCalledWith("save", "Users-2026-12-19.json", texts);
    // A save dialog's start folder goes along; an open dialog has none.
    await backend.pickFile("save", "a.json", { texts, folder: "/home/v/Documenten" });
    expect(host.pickFile).toHaveBeenLastCalledWith("save", "a.json", texts, "/home/v/Documenten");
    await backend.pickFile("open", undefined, { texts, folder: "/home/v/Documenten" });
    expect(host.pickFile).toHaveBeenLastCalledWith("open", undefined, texts);
    vi.mocked(host.pickFile!).mockResolvedValueOnce(7 as unknown as string);
    expect(await backend.pickFile("open")).toBeNull();
    vi.mocked(host.pickFile!).mockRejectedValueOnce("geen venster");
    await expect(backend.pickFile("open")).rejects.toThrow("geen venster");
    await expect(backend.pickFile("wis" as "open")).rejects.toThrow(/mode/);
    const old = createNativeBackend({ ...host, pickFile: undefined });
    await expect(old.pickFile("open")).rejects.toThrow();
  });

  it("without a host dialog, shows the page's own, which lists the host's folders through list_folders", async () => {
    const { host, log } = fakeHost();
    vi.mocked(host.invoke).mockImplementation(async (command, args) => {
      log.push(`invoke ${command} ${JSON.stringify(args ?? null)}`);
      if (args?.path === "/gone") throw "niet gevonden";
      return {
        path: "/srv",
        folders: [{ name: "a", link: true, exact: true }, { name: 5 }, null, { name: "caf\uFFFD", exact: false }],
        files: args?.files ? [{ name: "s.json", exact: true }] : undefined,
        more: true,
      };
    });
    const backend = createNativeBackend({ ...host, dialogs: "page" });
    const texts = { title: "Map kiezen", accept: "Kiezen", cancel: "Annuleren" };
    const listings: unknown[] = [];
    const inPage = vi.fn(async (list: ListFolders): Promise<string | null> => {
      listings.push(await list("/srv", false), await list("/srv", true));
      await expect(list("/gone", false)).rejects.toThrow("niet gevonden");
      return "/srv/a";
    });
    expect(await backend.pickFolder({ texts, inPage })).toBe("/srv/a");
    expect(host.pickFolder).not.toHaveBeenCalled();
    expect(log).toEqual([
      'invoke list_folders {"path":"/srv"}',
      'invoke list_folders {"path":"/srv","files":true}',
      'invoke list_folders {"path":"/gone"}',
    ]);
    // Only well-formed entries, and the folder as the dialog asked for it.
    const folders = [{ name: "a", link: true, exact: true }, { name: "caf\uFFFD", link: false, exact: false }];
    expect(listings).toEqual([
      { path: "/srv", folders, files: [], more: true },
      { path: "/srv", folders, files: [{ name: "s.json", link: false, exact: true }], more: true },
    ]);
    inPage.mockResolvedValueOnce(null);
    expect(await backend.pickFile("save", "x.json", { texts, inPage })).toBeNull();
    expect(host.pickFile).not.toHaveBeenCalled();
    await expect(backend.pickFolder({ texts })).rejects.toThrow();
  });
});
