// How the results list mounts its rows when its folder changes.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Item } from "../backend/types";
import { createHoverStore } from "./hoverStore";
import { setChartMoving } from "../sunburst/chartMotion";
import { FIRST_ROWS, ROW_HOLD_CAP_MS, ROW_HOLD_MS, ResultsList, type ResultsListProps } from "./ResultsList";

const items = (focus: number, n: number): Item[] =>
  Array.from({ length: n }, (_, i) => ({
    id: focus * 1000 + i + 1,
    name: `item ${focus}.${i}`,
    size: 1000 - i,
    files: 1,
    isDir: true,
    category: "other",
    modified: 0,
    cloud: false,
    denied: false,
    hasChildren: false,
  }));

const hover = createHoverStore();
const props = (focus: number, n = 50): ResultsListProps => ({
  tab: "folders",
  listFocus: focus,
  items: items(focus, n),
  hiddenRows: 0,
  total: 100_000,
  dark: false,
  hover,
  inBasket: () => false,
  isProtected: () => false,
  folderOf: () => undefined,
  onHover: () => {},
  onOpen: () => {},
  onReveal: () => {},
  onCopy: () => {},
  onToggleCleanup: () => {},
  onMore: () => {},
  moreBusy: false,
  staggerFrom: 0,
});

const rows = () => screen.queryAllByTestId("item-row").length;
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
/** Lets `n` frames pass, each with its render. */
const frames = async (n: number) => {
  for (let i = 0; i < n; i++) await wait(20);
};

describe("the results list's rows", () => {
  beforeEach(() =>
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] }),
  );
  afterEach(() => {
    setChartMoving(false);
    vi.useRealTimers();
  });

  it("mounts a new folder's first rows at once and holds the rest back while the chart zooms", async () => {
    const view = render(<ResultsList {...props(1)} />);
    expect(rows()).toBe(FIRST_ROWS);
    // Frames go by during the zoom: no row is added to the list meanwhile.
    await wait(ROW_HOLD_MS - 100);
    await frames(3);
    expect(rows()).toBe(FIRST_ROWS);
    await frames(20);
    expect(rows()).toBe(50);

    // A new focus replaces the rows outright, and holds its own rest back again.
    view.rerender(<ResultsList {...props(2)} />);
    expect(rows()).toBe(FIRST_ROWS);
    expect(screen.getByText("item 2.0")).toBeInTheDocument();
    expect(screen.queryByText("item 1.0")).toBeNull();
    await wait(ROW_HOLD_MS - 100);
    await frames(3);
    expect(rows()).toBe(FIRST_ROWS);
    await frames(20);
    expect(rows()).toBe(50);
  });

  it.each([
    ["comes to rest", () => setChartMoving(false), 500],
    ["moves on past the cap", () => {}, ROW_HOLD_CAP_MS],
  ])("holds the rest back while the chart still moves after the hold, until it %s", async (_, later, after) => {
    setChartMoving(true);
    render(<ResultsList {...props(1)} />);
    await wait(ROW_HOLD_MS);
    await wait(after - 100);
    await frames(3);
    expect(rows()).toBe(FIRST_ROWS);
    later();
    await wait(100);
    await frames(20);
    expect(rows()).toBe(50);
  });

  it("adds the rest of a new tab's rows over the next frames: no zoom comes with it", async () => {
    const view = render(<ResultsList {...props(1)} />);
    await wait(ROW_HOLD_MS);
    await frames(20);
    view.rerender(<ResultsList {...props(1)} tab="largest" />);
    expect(rows()).toBe(FIRST_ROWS);
    await frames(20);
    expect(rows()).toBe(50);
  });

  it.each([
    ["scrolling the list", (list: HTMLElement) => fireEvent.scroll(list)],
    ["a key in the list", (list: HTMLElement) => fireEvent.keyDown(list, { key: "ArrowDown" })],
  ])("mounts all rows at once on %s", async (_, act) => {
    render(<ResultsList {...props(1)} />);
    act(document.getElementById("results-list")!);
    await wait(0);
    expect(rows()).toBe(50);
  });

  it("shows a short folder whole at once", async () => {
    render(<ResultsList {...props(1, 5)} />);
    expect(rows()).toBe(5);
  });
});
