import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Item } from "../backend/types";
import { useListFocus } from "./useListFocus";

const item = (id: number): Item => ({ id, name: `d${id}`, size: 1, files: 1, isDir: true, category: "other" }) as Item;

function row(list: HTMLElement, id: number): HTMLButtonElement {
  const li = document.createElement("li");
  li.dataset.rowKey = `folders:${id}`;
  const button = document.createElement("button");
  li.append(button);
  list.append(li);
  return button;
}

afterEach(() => document.body.replaceChildren());

describe("the keyboard focus across a zoom out", () => {
  it("waits for the row that opened the folder when it mounts a few frames after the list", async () => {
    const list = document.createElement("ul");
    document.body.append(list);
    row(list, 70).focus();
    const ref = { current: list };
    const contents = Array.from({ length: 40 }, (_, i) => item(i + 1));
    const { result, rerender } = renderHook(({ shown }) => useListFocus(ref, contents, shown), {
      initialProps: { shown: 7 as number | null },
    });
    act(() => result.current(3, 30));
    // The folder's rows replace the old ones; only the first is mounted yet.
    list.replaceChildren();
    const first = row(list, 1);
    rerender({ shown: 3 });
    expect(document.activeElement).not.toBe(first);
    const wanted = row(list, 30);
    await act(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(document.activeElement).toBe(wanted);
  });

  it("takes the first row when the wanted one is not in the folder", () => {
    const list = document.createElement("ul");
    document.body.append(list);
    const first = row(list, 1);
    first.focus();
    const other = row(list, 2);
    other.focus();
    const ref = { current: list };
    const { result, rerender } = renderHook(({ shown }) => useListFocus(ref, [item(1), item(2)], shown), {
      initialProps: { shown: 7 as number | null },
    });
    act(() => result.current(3, 99));
    rerender({ shown: 3 });
    expect(document.activeElement).toBe(first);
  });
});
