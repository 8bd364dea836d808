import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Backend, RevealFailure } from "../backend/types";
import { useReveal } from "./useReveal";

describe("useReveal", () => {
  it("shows the failure toast for a refused reveal and for one that fails after its answer", async () => {
    let report: ((f: RevealFailure) => void) | null = null;
    const unlisten = vi.fn();
    const reveal = vi.fn(async (id: number) => {
      if (id === 2) throw new Error("onbekend");
    });
    const backend = {
      reveal,
      onRevealFailed: vi.fn(async (handler: (f: RevealFailure) => void) => {
        report = handler;
        return unlisten;
      }),
    } as unknown as Backend;
    const showToast = vi.fn();
    const { result, unmount } = renderHook(() => useReveal(backend, showToast, "No file manager could show this"));
    await act(async () => {});

    await act(async () => result.current(1));
    expect(reveal).toHaveBeenCalledWith(1);
    expect(showToast).not.toHaveBeenCalled();

    act(() => report!({ path: "/home/v/a.txt", error: "no handler" }));
    expect(showToast).toHaveBeenLastCalledWith("No file manager could show this", 5000);

    showToast.mockClear();
    await act(async () => result.current(2));
    expect(showToast).toHaveBeenLastCalledWith("No file manager could show this", 5000);

    unmount();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
