import { act, fireEvent } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { categoryColor } from "../utils/categories";
import { HOVER_BRIGHTNESS, brighten } from "./arcCanvas";
import { at, canvases, frames, mount, n, on, pendingFrames, probe, setReducedMotion, settle, stubResizeObserver, tree, useChartBench } from "./chartBench";
import { inset, insetAngles } from "./geometry";
import { Sunburst } from "./Sunburst";
import { chartMoving } from "./chartMotion";

useChartBench();

describe("Sunburst", () => {
  it("draws nothing before the first reset, then reveals and rests", () => {
    const { handle, keys, arc, view, fills } = mount();
    expect(pendingFrames()).toBe(0);
    expect(keys()).toEqual([]);
    expect(view.getByRole("img", { name: "Verdeling van C:" })).toBeInTheDocument();
    act(() => handle.current!.reset(tree(), 0.5));
    const ran = settle();
    expect(ran).toBeGreaterThan(30);
    expect(pendingFrames()).toBe(0);
    expect(probe().idle).toBe(true);
    expect(keys()).toEqual(["n1", "n11", "n2", "r0"]);
    expect(arc("n1")).toMatchObject({ fill: "media", colour: categoryColor("media", 1, false), opacity: 1, tx: 0, ty: 0 });
    expect(arc("n11")!.colour).toBe(categoryColor("media", 2, false));
    expect(arc("r0")!.colour).toBe("#cbd5e1");
    expect(probe().free).not.toBeNull();
    // The free-space track, the outline bands in the page colour, and each arc's fill.
    expect(fills()).toEqual(expect.arrayContaining(["#64748b26", "#f1f5f9", categoryColor("media", 1, false), "#cbd5e1"]));
  });

  it("tells the page while it moves, and no longer once it rests or is gone", () => {
    const { handle, view } = mount();
    act(() => handle.current!.reset(tree(), 1));
    frames(3);
    expect(chartMoving()).toBe(true);
    settle();
    expect(chartMoving()).toBe(false);
    act(() => handle.current!.reset(tree(), 0.5));
    frames(3);
    expect(chartMoving()).toBe(true);
    view.unmount();
    expect(chartMoving()).toBe(false);
  });

  it("reports arcs under the pointer, clears for rest and centre, selects and goes up", () => {
    const { handle, cb, canvas } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    fireEvent.pointerMove(canvas, on("n1"));
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n1", id: 1, size: 60 }));
    expect(canvas.style.cursor).toBe("pointer");
    fireEvent.pointerMove(canvas, on("r0"));
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    expect(canvas.style.cursor).toBe("");
    fireEvent.pointerMove(canvas, on("n2"));
    fireEvent.pointerMove(canvas, { clientX: 3, clientY: 2 });
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    fireEvent.pointerMove(canvas, on("n2"));
    fireEvent.pointerLeave(canvas);
    expect(cb.onHover).toHaveBeenLastCalledWith(null);

    fireEvent.click(canvas, on("r0"));
    expect(cb.onSelect).not.toHaveBeenCalled();
    fireEvent.click(canvas, on("n2"));
    expect(cb.onSelect).toHaveBeenCalledWith(expect.objectContaining({ key: "n2" }));
    fireEvent.click(canvas, { clientX: 0, clientY: 0 });
    expect(cb.onUp).toHaveBeenCalledTimes(1);
    expect(cb.onSelect).toHaveBeenCalledTimes(1);
  });

  it("shows a card for the arc under the pointer at once, for a rest block what it holds", () => {
    const { handle, canvas, view } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    const card = () => document.body.querySelector<HTMLElement>("[data-testid=chart-card]");
    expect(card()).toBeNull();
    fireEvent.pointerMove(canvas, on("n1"));
    expect(card()!.textContent).toBe("node 160 B60% van node 03 bestanden");
    expect(card()!.style.visibility).toBe("visible");
    fireEvent.pointerMove(canvas, on("n2"));
    expect(card()!.textContent).toBe("node 230 B30% van node 0In node 0");
    fireEvent.pointerMove(canvas, on("r0"));
    expect(card()!.textContent).toBe("5 kleinere items, 10 B10% van node 0");
    fireEvent.pointerMove(canvas, { clientX: 0, clientY: 0 });
    expect(card()).toBeNull();
    fireEvent.pointerMove(canvas, on("n1"));
    fireEvent.pointerLeave(canvas);
    expect(card()).toBeNull();
    expect(view.container.querySelector("[data-testid=chart-card]")).toBeNull();
  });

  it("drops the card of the arc under a still pointer while a zoom moves the chart, and gives it to the arc under it at rest", () => {
    const { handle, cb, canvas } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    const card = () => document.body.querySelector<HTMLElement>("[data-testid=chart-card]");
    fireEvent.pointerMove(canvas, on("n1"));
    expect(card()!.textContent).toContain("node 1");
    act(() => handle.current!.ingest(n(1, 60, [n(11, 60, [], [0, 0], false)]), 1));
    act(() => handle.current!.focus(1));
    expect(card()).toBeNull();
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    const hovers = cb.onHover.mock.calls.length;
    frames(10);
    expect(chartMoving()).toBe(true);
    // Nothing is pointed at while the arcs move under the pointer.
    expect(card()).toBeNull();
    expect(cb.onHover.mock.calls.length).toBe(hovers);
    settle();
    // At rest node 11 fills the ring that lies under the pointer.
    expect(card()!.textContent).toContain("node 11");
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n11" }));
  });

  it("names the largest arcs outside the rings and follows them when they move", () => {
    const resize = stubResizeObserver();
    const { handle } = mount();
    act(() => resize(700, 700));
    act(() => handle.current!.reset(tree(), 1));
    settle();
    vi.unstubAllGlobals();
    const labels = probe().labels;
    // Node 11 lies right outside node 1, at the same angle: its label would cover node 1's.
    expect(labels.map((l) => l.text).sort()).toEqual(["node 1", "node 2"]);
    expect(canvases.labelCtx.texts.map((t) => t.text).sort()).toEqual(["node 1", "node 2"]);
    act(() => handle.current!.ingest(n(1, 60, [n(11, 60, [], [0, 0], false)]), 1));
    act(() => handle.current!.focus(1));
    settle();
    // Zoomed into node 1: its child fills the ring, node 2 has left the view.
    expect(probe().labels.map((l) => l.text)).toEqual(["node 11"]);
    expect(canvases.labelCtx.texts.map((t) => t.text)).toEqual(["node 11"]);
  });

  it("keeps an arc hovered while its lift moves it off a pointer near its inner edge", () => {
    const { handle, cb, canvas } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    const point = on("n2", 2);
    fireEvent.pointerMove(canvas, point);
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n2" }));
    settle();
    // Lifted by 6 px, the arc's inner edge now lies beyond the pointer.
    const lifted = probe().arcs.find((a) => a.key === "n2")!;
    expect(Math.hypot(lifted.tx, lifted.ty)).toBeCloseTo(6, 5);
    const calls = cb.onHover.mock.calls.length;
    for (let i = 0; i < 3; i++) {
      fireEvent.pointerMove(canvas, point);
      settle();
    }
    expect(cb.onHover.mock.calls.length).toBe(calls);
    expect(probe().arcs.find((a) => a.key === "n2")!.tx).toBe(lifted.tx);
  });

  it("brightens the arc under the pointer and lets it fade when the pointer leaves", () => {
    const { handle, canvas, fills } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    const colour = categoryColor("media", 1, false);
    fireEvent.pointerMove(canvas, on("n1"));
    settle();
    expect(fills()).toContain(brighten(colour, HOVER_BRIGHTNESS));
    const outline = canvases.ctx.painted.find((p) => p.op === "stroke")!;
    expect(outline.style).toBe(brighten("#f1f5f9", HOVER_BRIGHTNESS));
    fireEvent.pointerLeave(canvas);
    expect(settle()).toBeGreaterThan(5);
    expect(fills()).not.toContain(brighten(colour, HOVER_BRIGHTNESS));
    expect(fills()).toContain(colour);
  });

  it("highlights from outside without calling back, dimming all arcs for an unknown id", () => {
    const { handle, cb, arc, keys } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    act(() => handle.current!.hover(999));
    expect(pendingFrames()).toBe(1);
    settle();
    expect(cb.onHover).not.toHaveBeenCalled();
    for (const k of keys()) expect(arc(k)!.opacity).toBeCloseTo(0.55, 5);
    act(() => handle.current!.hover(1));
    settle();
    expect(arc("n11")!.opacity).toBe(1);
    expect(arc("n2")!.opacity).toBeCloseTo(0.55, 5);
    expect(arc("n1")!.tx).not.toBe(0);
    // The dimmed arcs are painted at their opacity, outlines included.
    expect(canvases.ctx.painted.filter((p) => Math.abs(p.alpha - 0.55) < 1e-6).map((p) => p.style)).toEqual(
      expect.arrayContaining(["#f1f5f9", categoryColor("media", 1, false)]),
    );
  });

  it("redraws once in the new shades and outline when the theme changes", async () => {
    const { handle, arc, view, cb, fills } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    document.documentElement.style.setProperty("--bg-base", "#0b0f17");
    view.rerender(
      <Sunburst ref={handle} dark label="x" {...cb}>
        <span>centre</span>
      </Sunburst>,
    );
    expect(settle()).toBe(1);
    expect(arc("n1")!.colour).toBe(categoryColor("media", 1, true));
    expect(arc("r0")!.colour).toBe("#475569");
    expect(fills()).toEqual(expect.arrayContaining(["#0b0f17", categoryColor("media", 1, true), "#475569"]));
    // Another background changes the page colour without the dark flag.
    document.documentElement.style.setProperty("--bg-base", "#08121a");
    await act(async () => document.documentElement.setAttribute("data-theme", "ocean_calm"));
    expect(settle()).toBe(1);
    expect(fills()).toContain("#08121a");
  });

  it("lists an arc that leaves and comes back after the others", () => {
    const { handle, keys } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    act(() => handle.current!.ingest(n(0, 70, [n(2, 30, [], [0, 0], false)], [40, 9]), 0));
    settle();
    expect(keys()).toEqual(["n2", "r0"]);
    act(() => handle.current!.ingest(tree(), 0));
    settle();
    expect(keys()).toEqual(["n2", "r0", "n1", "n11"]);
  });

  it("under reduced motion draws each handle operation in one frame at its end state", () => {
    setReducedMotion(true);
    const { handle, keys, arc } = mount();
    act(() => handle.current!.reset(tree(), 1));
    expect(frames(5)).toBe(1);
    expect(keys()).toEqual(["n1", "n11", "n2", "r0"]);
    expect(arc("n1")!.opacity).toBe(1);
    act(() => {
      handle.current!.ingest(n(1, 60, [n(11, 60, [], [0, 0], false)]), 1);
      handle.current!.focus(1);
    });
    expect(frames(5)).toBe(1);
    expect(keys()).toEqual(["n11"]);
    // Moved from ring 2 to ring 1, the arc takes the ring-1 shade.
    expect(arc("n11")!.colour).toBe(categoryColor("media", 1, false));
  });

  it("opens a folder from the list that had no arc without keeping stale arcs", () => {
    const { handle, keys } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    // Folder 7 was merged into the root's rest block; it is opened from the contents list.
    act(() => {
      handle.current!.ingest(n(7, 4, [n(71, 3, [], [0, 0], false), n(72, 1, [], [0, 0], false)]), 1);
      handle.current!.focus(7);
    });
    settle();
    expect(keys()).toEqual(["n71", "n72"]);
    // A deep folder the chart never held (a crumb far from anything drawn) starts over.
    act(() => {
      handle.current!.ingest(n(50, 9, [n(51, 9, [], [0, 0], false)]), 4);
      handle.current!.focus(50);
    });
    settle();
    expect(keys()).toEqual(["n51"]);
  });

  it.each([
    [150, 400, 1, 200],
    [800, 500, 1, 500],
    [800, 500, 2, 500],
    // Wide enough to keep room for the labels beside the rings: 96 px either side.
    [1000, 900, 1, 808],
    [600, 900, 1, 456],
  ])("in a %i x %i box at pixel ratio %i draws a chart of %i px", (width, height, ratio, side) => {
    const resize = stubResizeObserver();
    vi.stubGlobal("devicePixelRatio", ratio);
    const { view, handle, canvas } = mount();
    act(() => resize(width, height));
    act(() => handle.current!.reset(tree(), 1));
    settle();
    expect(canvas.style.width).toBe(`${side}px`);
    expect(canvas.style.height).toBe(`${side}px`);
    expect(canvas.width).toBe(side * ratio);
    expect(probe()).toMatchObject({ size: side, dpr: ratio });
    // The outermost ring ends 24 px inside the chart's edge.
    const outer = Math.max(...probe().arcs.map((a) => a.r1));
    expect(outer).toBeLessThanOrEqual(side / 2 - 24 + 1e-9);
    expect(view.getByTestId("sunburst-center")).toBeInTheDocument();
    vi.unstubAllGlobals();
  });

  it("cancels a pending frame and withdraws its read-out when it goes away", () => {
    const { handle, view } = mount();
    act(() => handle.current!.reset(tree(), 1));
    expect(pendingFrames()).toBe(1);
    view.unmount();
    expect(pendingFrames()).toBe(0);
    expect(window.__tallyrootArcs).toBeUndefined();
  });
});

describe("the pointer's geometry", () => {
  it("finds an arc up to its inset ends, and nothing just past its outer edge", () => {
    const { handle, cb, canvas } = mount();
    act(() => handle.current!.reset(n(0, 2, [n(1, 1, [], [0, 0], false), n(2, 1, [], [0, 0], false)]), 1));
    settle();
    const a = probe().arcs.find((x) => x.key === "n1")!;
    insetAngles(a.a0, a.a1, a.r1);
    const r = a.r1 - 1;
    // Just inside the inset end of n1, and 3 px outside the ring.
    fireEvent.pointerMove(canvas, at(a, inset.a1 - 0.5 / r, r));
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n1" }));
    fireEvent.pointerMove(canvas, at(a, Math.PI, a.r1 + 3));
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
  });
});
