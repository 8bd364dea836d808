import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Backend, Crumb, Item } from "../backend/types";
import { useLargestFolders } from "./useLargestFolders";

const item = (id: number): Item => ({
  id,
  name: `f${id}`,
  size: 1,
  files: 1,
  isDir: false,
  category: "other",
  modified: 0,
  cloud: false,
  denied: false,
  hasChildren: false,
});
const trail = (id: number): Crumb[] => [
  { id: 0, name: "/" },
  { id: 100 + id, name: `d${id}` },
  { id, name: `f${id}` },
];
const alive = { current: true };

describe("useLargestFolders", () => {
  it("asks for every file's crumbs in one question where the backend can, else one by one", async () => {
    const items = [item(1), item(2), item(3)];
    const crumbLists = vi.fn(async (ids: number[]) => ids.map((id) => (id === 2 ? [] : trail(id))));
    const crumbs = vi.fn(async (id: number) => trail(id));
    const both = { crumbs, crumbLists } as unknown as Backend;
    const batched = renderHook(() => useLargestFolders(both, items, alive));
    await waitFor(() => expect(batched.result.current.size).toBe(2));
    expect(crumbLists).toHaveBeenCalledTimes(1);
    expect(crumbLists).toHaveBeenCalledWith([1, 2, 3]);
    expect(crumbs).not.toHaveBeenCalled();
    expect(batched.result.current.get(3)).toEqual(["/", "d3", "f3"]);
    expect(batched.result.current.has(2)).toBe(false);

    const one = { crumbs } as unknown as Backend;
    const single = renderHook(() => useLargestFolders(one, items, alive));
    await waitFor(() => expect(single.result.current.size).toBe(3));
    expect(crumbs).toHaveBeenCalledTimes(3);
  });

  it("shows no folders when the one question fails", async () => {
    const crumbLists = vi.fn(async () => Promise.reject(new Error("geen scan")));
    const backend = { crumbLists } as unknown as Backend;
    const items = [item(1)];
    const { result } = renderHook(() => useLargestFolders(backend, items, alive));
    await waitFor(() => expect(crumbLists).toHaveBeenCalled());
    await Promise.resolve();
    expect(result.current.size).toBe(0);
  });
});
