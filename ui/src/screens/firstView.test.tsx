import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../App";
import { createDemoBackend } from "../backend/demo";
import type { Backend, ViewNode } from "../backend/types";
import { askStartEarly } from "../startScan";
import { flushTimers } from "../../test/flush";
import { askFirstView, withFirstView } from "./firstView";
import { MIN_RATIO, SLICE_DEPTH } from "./useFocusLoad";

const slice = (id: number): ViewNode => ({ id, name: "x", size: 1, files: 1, isDir: true, children: [] }) as unknown as ViewNode;

describe("the chart's first slice", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  it("is asked as the scan's done event comes, before the results screen renders, and only once", async () => {
    const demo = createDemoBackend();
    const answer = demo.view.bind(demo);
    /** Per question: whether the results were on screen when it was asked. */
    const asked: { id: number; depth: number; shown: boolean }[] = [];
    const view = vi.fn((id: number, depth: number, minRatio: number) => {
      asked.push({ id, depth, shown: screen.queryByRole("region", { name: /^Result/ }) !== null });
      return answer(id, depth, minRatio);
    });
    const backend: Backend = { ...demo, view, startFolder: async () => "C:\\" };
    const backendReady = Promise.resolve(backend);
    render(<App backendReady={backendReady} start={askStartEarly(backendReady)} />);
    await flushTimers(6000);
    expect(screen.getByRole("region", { name: /^Result/ })).toBeInTheDocument();
    const first = asked.filter((q) => q.depth === SLICE_DEPTH);
    // The screen took that answer up rather than asking again.
    expect(first).toHaveLength(1);
    expect(first[0].shown).toBe(false);
    expect(view).toHaveBeenCalledWith(first[0].id, SLICE_DEPTH, MIN_RATIO);
  });

  it("is handed out once; other questions and commands go to the backend itself", async () => {
    const demo = createDemoBackend();
    const view = vi.fn(async (id: number) => slice(id));
    const backend = { ...demo, view, marker: 7, whoAmI(this: unknown) { return this; } } as Backend & { marker: number; whoAmI(): unknown };
    const first = askFirstView(backend, 1);
    expect(view).toHaveBeenCalledTimes(1);
    const loader = withFirstView(backend, first) as typeof backend;
    await expect(loader.view(1, SLICE_DEPTH, MIN_RATIO)).resolves.toEqual(slice(1));
    expect(view).toHaveBeenCalledTimes(1);
    // A second screen on the same result (after a refresh) asks afresh.
    await withFirstView(backend, first).view(1, SLICE_DEPTH, MIN_RATIO);
    await loader.view(1, SLICE_DEPTH, MIN_RATIO);
    await loader.view(2, SLICE_DEPTH, MIN_RATIO);
    await loader.view(1, 0, 1);
    expect(view.mock.calls.map((c) => c[0])).toEqual([1, 1, 1, 2, 1]);
    expect(loader.marker).toBe(7);
    expect(loader.whoAmI()).toBe(backend);
    expect(loader.crumbs).toBe(loader.crumbs);
  });

  it("passes a failure of the early question on to the screen that takes it", async () => {
    const demo = createDemoBackend();
    const view = vi.fn().mockRejectedValueOnce(new Error("gone")).mockResolvedValue(slice(1));
    const backend = { ...demo, view };
    const loader = withFirstView(backend, askFirstView(backend, 1));
    await expect(loader.view(1, SLICE_DEPTH, MIN_RATIO)).rejects.toThrow("gone");
    await expect(loader.view(1, SLICE_DEPTH, MIN_RATIO)).resolves.toEqual(slice(1));
  });
});
