// The age bar: a segment per band with bytes, its card on hover, and the period a press filters to.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Ages, Backend } from "../backend/types";
import { flush } from "../../test/flush";
import { AgeBar, bandSpec } from "./AgeBar";

const AGES: Ages = {
  bands: [
    { band: "thisMonth", bytes: 100, files: 2 },
    { band: "thisYear", bytes: 0, files: 0 },
    { band: "oneToTwoYears", bytes: 300, files: 1 },
    { band: "twoToFiveYears", bytes: 50, files: 3 },
    { band: "older", bytes: 550, files: 1200 },
  ],
  bounds: [400, 300, 200, 100],
};

describe("age bar", () => {
  it.each([
    [0, { modifiedAfter: 400 }],
    [1, { modifiedAfter: 300, modifiedBefore: 400 }],
    [3, { modifiedAfter: 100, modifiedBefore: 200 }],
    [4, { modifiedBefore: 100 }],
  ])("filters band %i to its period", (i, spec) => {
    expect(bandSpec(AGES, i)).toEqual(spec);
  });

  it("draws the bands with bytes, names a band's size and files on hover, and filters on a press", async () => {
    const ages = vi.fn(async () => AGES);
    const onBand = vi.fn();
    render(<AgeBar backend={{ ages } as unknown as Backend} focusId={7} version={0} dark={false} onBand={onBand} />);
    await waitFor(() => expect(screen.getByTestId("age-bar")).toBeInTheDocument());
    expect(ages).toHaveBeenCalledWith(7);
    const bands = screen.getAllByRole("button");
    expect(bands.map((b) => b.dataset.band)).toEqual(["thisMonth", "oneToTwoYears", "twoToFiveYears", "older"]);
    expect(bands.map((b) => parseFloat(b.style.width))).toEqual([10, 30, 5, 55]);
    fireEvent.pointerEnter(bands[3]);
    expect(screen.getByTestId("age-card").textContent).toBe("Ouder dan 5 jaar: 550 B, 1.200 bestanden");
    fireEvent.click(bands[3]);
    expect(onBand).toHaveBeenCalledWith({ modifiedBefore: 100 });
  });

  it("shows nothing where the backend has no ages or the focus holds no bytes", async () => {
    const { container, rerender } = render(<AgeBar backend={{} as Backend} focusId={0} version={0} dark onBand={() => {}} />);
    expect(container.innerHTML).toBe("");
    const ages = vi.fn(async () => ({ ...AGES, bands: AGES.bands.map((b) => ({ ...b, bytes: 0 })) }));
    rerender(<AgeBar backend={{ ages } as unknown as Backend} focusId={0} version={1} dark onBand={() => {}} />);
    // Once the answer is in and the bar has taken it, it still shows nothing.
    await waitFor(() => expect(ages).toHaveBeenCalled());
    await flush();
    expect(container.innerHTML).toBe("");
  });
});
