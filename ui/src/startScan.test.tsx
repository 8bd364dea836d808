import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { createDemoBackend } from "./backend/demo";
import type { Backend, ScanHandlers } from "./backend/types";
import { askStartEarly, heldScan } from "./startScan";
import { flushTimers } from "../test/flush";

describe("the start folder's scan", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  const none = { patterns: [], caches: false };
  it.each([
    ["the stored apparent measure", "apparent", "apparent", null, none],
    ["the stored disk measure", "disk", "disk", null, none],
    ["nothing stored", null, "disk", null, none],
    ["a stored value that is no measure", "bogus", "disk", null, none],
    [
      "the stored exclusions",
      null,
      "disk",
      JSON.stringify({ patterns: ["*.iso", "*.iso", 7], caches: true }),
      { patterns: ["*.iso"], caches: true },
    ],
    ["stored exclusions that do not parse", null, "disk", "{not json", none],
  ])("starts once, before the page mounts, with %s, and the page takes it over", async (_, stored, measure, storedExclusions, exclusions) => {
    if (stored !== null) localStorage.setItem("app-size-measure", stored);
    if (storedExclusions !== null) localStorage.setItem("app-scan-exclusions", storedExclusions);
    const demo = createDemoBackend();
    const startScan = vi.spyOn(demo, "startScan");
    const backend: Backend = { ...demo, startScan, startFolder: async () => "C:\\" };
    const backendReady = Promise.resolve(backend);
    const start = askStartEarly(backendReady);
    // Long enough for the whole demo scan: its events wait for the page.
    await flushTimers(5000);
    expect(startScan).toHaveBeenCalledTimes(1);
    expect(startScan).toHaveBeenCalledWith("C:\\", expect.anything(), measure, exclusions);
    render(<App backendReady={backendReady} start={start} />);
    await flushTimers(1000);
    expect(screen.getByRole("region", { name: /^Result/ })).toBeInTheDocument();
    expect(startScan).toHaveBeenCalledTimes(1);
  });

  it("shows the start folder's scan from the page's first render on, never the home screen", async () => {
    const demo = createDemoBackend();
    const listDrives = vi.spyOn(demo, "listDrives");
    const backend: Backend = { ...demo, listDrives, startFolder: async () => "C:\\" };
    const backendReady = Promise.resolve(backend);
    const start = askStartEarly(backendReady);
    const answer = await start;
    render(<App backendReady={backendReady} start={start} backend={backend} startAnswer={answer} />);
    // Before any effect or answer: the first commit is the scan screen.
    expect(screen.getByRole("button", { name: /^(Stop|Stoppen)$/ })).toBeInTheDocument();
    await flushTimers(5000);
    expect(screen.getByRole("region", { name: /^Result/ })).toBeInTheDocument();
    expect(listDrives).not.toHaveBeenCalled();
  });

  it("opens a saved scan named at start, without scanning the start folder", async () => {
    const demo = createDemoBackend();
    const startScan = vi.spyOn(demo, "startScan");
    const startFolder = vi.fn(async () => "C:\\");
    const answer = await askStartEarly(Promise.resolve({ ...demo, startScan, startFolder, startFile: async () => "C:\\saved.json" }));
    expect(answer).toEqual({ kind: "file", file: "C:\\saved.json" });
    expect(startFolder).not.toHaveBeenCalled();
    expect(startScan).not.toHaveBeenCalled();
  });
});

describe("a held scan", () => {
  const handlers = () => ({ onProgress: vi.fn(), onDone: vi.fn(), onError: vi.fn() });

  it("replays the events that came before it was taken, in order, then passes the later ones on", async () => {
    let emit: ScanHandlers | null = null;
    const end = vi.fn();
    const take = heldScan(async (h) => ((emit = h), end));
    const order: string[] = [];
    emit!.onProgress({ files: 1 } as never);
    emit!.onError("notFound");
    const h = handlers();
    h.onProgress.mockImplementation(() => order.push("progress"));
    h.onError.mockImplementation(() => order.push("error"));
    h.onDone.mockImplementation(() => order.push("done"));
    await expect(take(h)).resolves.toBe(end);
    expect(order).toEqual(["progress", "error"]);
    emit!.onDone({ path: "C:\\" } as never);
    expect(order).toEqual(["progress", "error", "done"]);
    await expect(take(handlers())).rejects.toThrow();
  });

  it("hands a failed start to the taker", async () => {
    const take = heldScan(() => Promise.reject(new Error("bridge down")));
    await Promise.resolve();
    await expect(take(handlers())).rejects.toThrow("bridge down");
  });
});
