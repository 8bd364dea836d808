import { act, fireEvent } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { canvases, mount, on, settle, tree, useChartBench } from "./chartBench";
import { FOCUS_INK_DARK, FOCUS_INK_LIGHT } from "./chartLook";
import { stepArc, type KeyArc } from "./arcKeys";

useChartBench();

const spoken = () => document.querySelector("[data-testid=chart-spoken]")!.textContent;
const card = () => document.body.querySelector<HTMLElement>("[data-testid=chart-card]");
const marks = (ink: string) => canvases.ctx.painted.filter((p) => p.op === "stroke" && p.style === ink).length;

function ready(dark = false) {
  const onMenu = vi.fn();
  const m = mount({ onMenu, dark });
  act(() => m.handle.current!.reset(tree(), 1));
  settle();
  return { ...m, onMenu };
}

const press = (el: Element, key: string, extra: object = {}) => fireEvent.keyDown(el, { key, ...extra });

describe("Sunburst keyboard", () => {
  it("moves along a ring with wrap-around and between rings, saying each arc as its row does", () => {
    const { canvas, cb } = ready();
    act(() => canvas.focus());
    // Tabbing in lands on the first arc of the inner ring.
    expect(spoken()).toBe("Inzoomen op node 1");
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n1" }));
    const steps: [string, object, string][] = [
      ["ArrowRight", {}, "node 2"],
      ["ArrowRight", {}, "5 kleinere items, 10 B"],
      ["ArrowRight", {}, "Inzoomen op node 1"],
      ["ArrowLeft", {}, "5 kleinere items, 10 B"],
      ["Home", {}, "Inzoomen op node 1"],
      ["ArrowDown", {}, "node 11"],
      ["ArrowDown", {}, "node 11"],
      ["ArrowUp", {}, "Inzoomen op node 1"],
      ["ArrowUp", {}, "Inzoomen op node 1"],
      ["End", {}, "5 kleinere items, 10 B"],
    ];
    for (const [key, extra, words] of steps) {
      act(() => void press(canvas, key, extra));
      expect(spoken(), key).toBe(words);
    }
    // A rest block stands for no single item: the linked hover clears.
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    expect(canvas).toHaveAttribute("tabindex", "0");
    expect(canvas.getAttribute("aria-describedby")).toBeTruthy();
  });

  it("selects with Enter, not on a rest block, and shows the card of the focused arc with its folder", () => {
    const { canvas, cb } = ready();
    act(() => canvas.focus());
    act(() => void press(canvas, "ArrowRight"));
    expect(card()!.textContent).toContain("In node 0");
    expect(card()!.textContent).toContain("Shift+F10 voor acties");
    act(() => void press(canvas, "Enter"));
    expect(cb.onSelect).toHaveBeenCalledTimes(1);
    expect(cb.onSelect.mock.calls[0][0]).toMatchObject({ key: "n2", isDir: false });
    act(() => void press(canvas, "ArrowRight"));
    act(() => void press(canvas, "Enter"));
    expect(cb.onSelect).toHaveBeenCalledTimes(1);
    act(() => void press(canvas, "Home"));
    act(() => void press(canvas, "Enter"));
    expect(cb.onSelect.mock.calls[1][0]).toMatchObject({ key: "n1", isDir: true });
    // A folder's card gives its file count, not a folder line.
    expect(card()!.querySelector("[data-testid=card-folder]")).toBeNull();
  });

  it.each([
    [false, FOCUS_INK_LIGHT],
    [true, FOCUS_INK_DARK],
  ])("marks the focused arc from the keyboard only (dark %s)", (dark, ink) => {
    const { canvas } = ready(dark);
    expect(marks(ink)).toBe(0);
    // A click gives the canvas the focus without a mark or a word.
    act(() => {
      fireEvent.pointerDown(canvas);
      canvas.focus();
    });
    settle();
    expect(marks(ink)).toBe(0);
    expect(spoken()).toBe("");
    act(() => void press(canvas, "ArrowRight"));
    settle();
    expect(marks(ink)).toBeGreaterThan(0);
    act(() => canvas.blur());
    canvases.ctx.painted = [];
    settle();
    expect(canvases.ctx.painted.length).toBeGreaterThan(0);
    expect(marks(ink)).toBe(0);
    expect(card()).toBeNull();
  });

  it("asks for the actions by right click and by Shift+F10 or the menu key, once each", () => {
    const { canvas, onMenu } = ready();
    fireEvent.contextMenu(canvas, on("n2"));
    expect(onMenu).toHaveBeenCalledTimes(1);
    expect(onMenu.mock.calls[0][0]).toMatchObject({ key: "n2" });
    expect(onMenu.mock.calls[0][1]).toEqual({ x: on("n2").clientX, y: on("n2").clientY });
    expect(onMenu.mock.calls[0][2]).toEqual(["node 2"]);
    // Nothing for a rest block: it is no one item.
    fireEvent.contextMenu(canvas, on("r0"));
    expect(onMenu).toHaveBeenCalledTimes(1);
    act(() => canvas.focus());
    act(() => void press(canvas, "F10", { shiftKey: true }));
    expect(onMenu).toHaveBeenCalledTimes(2);
    expect(onMenu.mock.calls[1][0]).toMatchObject({ key: "n1" });
    // The browser's own context-menu event that follows the key opens nothing more.
    fireEvent.contextMenu(canvas, { clientX: 0, clientY: 0 });
    expect(onMenu).toHaveBeenCalledTimes(2);
    act(() => void press(canvas, "ArrowDown"));
    act(() => void press(canvas, "ContextMenu"));
    expect(onMenu).toHaveBeenCalledTimes(3);
    // A file below a folder of the focus: the names that lead to it.
    expect(onMenu.mock.calls[2][0]).toMatchObject({ key: "n11" });
    expect(onMenu.mock.calls[2][2]).toEqual(["node 1", "node 11"]);
  });
});

describe("stepArc", () => {
  const arc = (key: string, ring: number, a0: number, a1: number, opacity = 1): KeyArc => ({ key, ring, a0, a1, opacity });
  const arcs = [arc("a", 1, 0, 3), arc("b", 1, 3, 6), arc("a1", 2, 0, 1), arc("a2", 2, 1, 3), arc("b1", 2, 4, 6), arc("gone", 1, 6, 6.2, 0)];
  const parent: Record<string, string> = { a1: "a", a2: "a", b1: "b" };
  const parentOf = (k: string) => parent[k] ?? null;
  it.each([
    [null, "next", "a"],
    ["missing", "prev", "a"],
    ["b", "next", "a"],
    ["a", "prev", "b"],
    ["a2", "next", "b1"],
    ["b", "out", "b1"],
    ["a2", "in", "a"],
    ["a", "in", "a"],
    ["a1", "out", "a1"],
  ] as const)("from %s, %s lands on %s (faint arcs are skipped)", (from, step, to) => {
    expect(stepArc(arcs, parentOf, from, step)).toBe(to);
  });
  it("has nowhere to go without arcs", () => {
    expect(stepArc([], parentOf, null, "next")).toBeNull();
  });
});
