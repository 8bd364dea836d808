// Painted without compositing, what changes beside the chart during its zoom changes in the render
// that brings it, in place: anything that moves for frames after repaints the whole window each time.
import { act, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Crumb } from "../backend/types";
import { Breadcrumbs } from "./Breadcrumbs";
import { CategoryLegend } from "./CategoryLegend";

const crumbs = (...names: string[]): Crumb[] => names.map((name, i) => ({ id: i + 1, name }));
const shownCrumbs = () => within(screen.getByRole("list")).getAllByRole("listitem").map((li) => li.textContent);

describe("beside the chart's zoom", () => {
  afterEach(() => document.documentElement.classList.remove("no-backdrop"));

  it.each([
    ["painted flat", true, ["C:", "Games"]],
    ["composited", false, ["C:", "Users", "Games"]],
  ])("%s, a crumb that gives way is gone in the render that brings the new one (or plays its exit)", (_, flat, after) => {
    document.documentElement.classList.toggle("no-backdrop", flat);
    const props = { platform: "windows" as const, onHome: () => {}, onSelect: () => {} };
    const view = render(<Breadcrumbs {...props} crumbs={crumbs("C:", "Users")} />);
    act(() => view.rerender(<Breadcrumbs {...props} crumbs={[...crumbs("C:"), { id: 9, name: "Games" }]} />));
    expect(shownCrumbs()).toEqual(after);
  });

  it("painted flat, gives the category shares their new widths in the render that brings them", () => {
    document.documentElement.classList.add("no-backdrop");
    const view = render(<CategoryLegend totals={[3, 1, 0, 0, 0, 0]} dark={false} />);
    const widths = () => [...view.container.querySelectorAll<HTMLElement>(".h-full.shrink-0")].map((bar) => bar.style.width);
    expect(widths()).toEqual(["75%", "25%"]);
    act(() => view.rerender(<CategoryLegend totals={[1, 1, 0, 0, 0, 0]} dark={false} />));
    expect(widths()).toEqual(["50%", "50%"]);
  });
});
