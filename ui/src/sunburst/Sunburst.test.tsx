import { act, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { categoryColor } from "../utils/categories";
import type { SliceNode } from "./engine";
import { Sunburst, type SunburstHandle } from "./Sunburst";

// A hand-driven animation-frame clock: frames run only when the test says so.
let queue = new Map<number, FrameRequestCallback>();
let nextId = 1;
let clock = 0;

function frames(n = 1) {
  for (let i = 0; i < n; i++) {
    const due = [...queue.entries()];
    queue = new Map();
    if (due.length === 0) return i;
    clock += 1000 / 60;
    act(() => {
      for (const [, cb] of due) cb(clock);
    });
  }
  return n;
}

/** Runs frames until the loop rests; returns how many ran. */
const settle = () => frames(2000);

function setReducedMotion(on: boolean) {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (q: string) => ({ matches: on && q.includes("reduced-motion"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
}

beforeEach(() => {
  queue = new Map();
  clock = 0;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
    const id = nextId++;
    queue.set(id, cb);
    return id;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void queue.delete(id));
  vi.spyOn(performance, "now").mockImplementation(() => clock);
});

afterEach(() => vi.restoreAllMocks());

function n(id: number, size: number, children: SliceNode[] = [], rest: [number, number] = [0, 0], isDir = true): SliceNode {
  return { id, name: "node " + id, size, files: 3, isDir, category: "media", children, restSize: rest[0], restCount: rest[1] };
}

const tree = () =>
  n(0, 100, [n(1, 60, [n(11, 60, [], [0, 0], false)]), n(2, 30, [], [0, 0], false)], [10, 5]);

function mount(props: Partial<Parameters<typeof Sunburst>[0]> = {}) {
  const handle = createRef<SunburstHandle>();
  const cb = { onSelect: vi.fn(), onHover: vi.fn(), onUp: vi.fn() };
  const view = render(
    <Sunburst ref={handle} dark={false} label="Verdeling van C:" {...cb} {...props}>
      <span>centre</span>
    </Sunburst>,
  );
  const arc = (key: string) => view.container.querySelector<SVGPathElement>(`path[data-key="${key}"]`);
  const keys = () => [...view.container.querySelectorAll("path[data-key]")].map((p) => p.getAttribute("data-key"));
  return { handle, cb, view, arc, keys };
}

describe("Sunburst", () => {
  it("draws nothing before the first reset, then reveals and rests", () => {
    const { handle, keys, arc, view } = mount();
    expect(queue.size).toBe(0);
    expect(keys()).toEqual([]);
    expect(view.getByRole("img", { name: "Verdeling van C:" })).toBeInTheDocument();
    act(() => handle.current!.reset(tree(), 0.5));
    const ran = settle();
    expect(ran).toBeGreaterThan(30);
    expect(queue.size).toBe(0);
    expect(keys()).toEqual(["n1", "n11", "n2", "r0"]);
    expect(arc("r0")!.getAttribute("class")).toBe("tr-seg tr-rest");
    expect(arc("n1")!.getAttribute("class")).toBe("tr-seg");
    expect(arc("n1")!.getAttribute("fill")).toBe(categoryColor("media", 1, false));
    expect(arc("n11")!.getAttribute("fill")).toBe(categoryColor("media", 2, false));
    expect(arc("n1")!.getAttribute("opacity")).toBe("1.000");
    expect(arc("n1")!.getAttribute("transform")).toBe("translate(0.00,0.00)");
    expect(view.container.querySelector(".tr-free")!.getAttribute("d")).not.toBe("");
  });

  it("reports arcs under the pointer, clears for rest and centre, selects and goes up", () => {
    const { handle, cb, arc, view } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    fireEvent.pointerOver(arc("n1")!);
    expect(cb.onHover).toHaveBeenLastCalledWith(expect.objectContaining({ key: "n1", id: 1, size: 60 }));
    fireEvent.pointerOver(arc("r0")!);
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    fireEvent.pointerOver(arc("n2")!);
    fireEvent.pointerOver(view.container.querySelector(".tr-core")!);
    expect(cb.onHover).toHaveBeenLastCalledWith(null);
    fireEvent.pointerOver(arc("n2")!);
    fireEvent.pointerLeave(view.container.querySelector("svg")!);
    expect(cb.onHover).toHaveBeenLastCalledWith(null);

    fireEvent.click(arc("r0")!);
    expect(cb.onSelect).not.toHaveBeenCalled();
    fireEvent.click(arc("n2")!);
    expect(cb.onSelect).toHaveBeenCalledWith(expect.objectContaining({ key: "n2" }));
    fireEvent.click(view.container.querySelector(".tr-core")!);
    expect(cb.onUp).toHaveBeenCalledTimes(1);
    expect(cb.onSelect).toHaveBeenCalledTimes(1);
  });

  it("highlights from outside without calling back, dimming all arcs for an unknown id", () => {
    const { handle, cb, arc, keys } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    act(() => handle.current!.hover(999));
    expect(queue.size).toBe(1);
    settle();
    expect(cb.onHover).not.toHaveBeenCalled();
    for (const k of keys()) expect(arc(k!)!.getAttribute("opacity")).toBe("0.550");
    act(() => handle.current!.hover(1));
    settle();
    expect(arc("n11")!.getAttribute("opacity")).toBe("1.000");
    expect(arc("n2")!.getAttribute("opacity")).toBe("0.550");
    expect(arc("n1")!.getAttribute("transform")).not.toBe("translate(0.00,0.00)");
  });

  it("redraws once in the new shades when the theme changes", () => {
    const { handle, arc, view, cb } = mount();
    act(() => handle.current!.reset(tree(), 1));
    settle();
    view.rerender(
      <Sunburst ref={handle} dark label="x" {...cb}>
        <span>centre</span>
      </Sunburst>,
    );
    expect(settle()).toBe(1);
    expect(arc("n1")!.getAttribute("fill")).toBe(categoryColor("media", 1, true));
    expect(arc("r0")!.getAttribute("fill")).toBe("#475569");
  });

  it("drops the element of an arc that leaves and appends it on top when it returns", () => {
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
    expect(arc("n1")!.getAttribute("opacity")).toBe("1.000");
    act(() => {
      handle.current!.ingest(n(1, 60, [n(11, 60, [], [0, 0], false)]), 1);
      handle.current!.focus(1);
    });
    expect(frames(5)).toBe(1);
    expect(keys()).toEqual(["n11"]);
    // Moved from ring 2 to ring 1, the arc takes the ring-1 shade.
    expect(arc("n11")!.getAttribute("fill")).toBe(categoryColor("media", 1, false));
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
    [150, 400, 200],
    [800, 500, 500],
  ])("in a %i x %i box draws a chart of %i px", (width, height, side) => {
    let observed: ResizeObserverCallback = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(cb: ResizeObserverCallback) {
          observed = cb;
        }
        observe() {}
        disconnect() {}
      },
    );
    const { view } = mount();
    act(() => observed([{ contentRect: { width, height } } as ResizeObserverEntry], {} as ResizeObserver));
    const svg = view.container.querySelector("svg")!;
    expect(svg.getAttribute("width")).toBe(String(side));
    expect(svg.getAttribute("viewBox")).toBe(`${-side / 2} ${-side / 2} ${side} ${side}`);
    vi.unstubAllGlobals();
  });

  it("cancels a pending frame when it goes away", () => {
    const { handle, view } = mount();
    act(() => handle.current!.reset(tree(), 1));
    expect(queue.size).toBe(1);
    view.unmount();
    expect(queue.size).toBe(0);
  });
});
