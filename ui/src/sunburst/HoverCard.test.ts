import { render, screen } from "@testing-library/react";
import { createElement } from "react";
import { describe, expect, it } from "vitest";
import { CARD_GAP, HoverCard, cardPlace } from "./HoverCard";

describe("cardPlace", () => {
  const W = 200;
  const H = 90;
  it.each([
    ["in the open: below right", 100, 100, 1000, 800, { left: 100 + CARD_GAP, top: 100 + CARD_GAP }],
    ["near the right edge: to the left", 950, 100, 1000, 800, { left: 950 - CARD_GAP - W, top: 100 + CARD_GAP }],
    ["near the bottom: above", 100, 780, 1000, 800, { left: 100 + CARD_GAP, top: 780 - CARD_GAP - H }],
    ["in the corner: above left", 990, 790, 1000, 800, { left: 990 - CARD_GAP - W, top: 790 - CARD_GAP - H }],
  ])("%s", (_, x, y, vw, vh, want) => {
    expect(cardPlace(x, y, W, H, vw, vh)).toEqual(want);
  });

  it.each([
    [5, 5, 1000, 800],
    [500, 400, 300, 500],
    [150, 60, 260, 200],
    [120, 150, 230, 200],
  ])("at (%i, %i) in %i x %i stays inside the window and off the pointer where it can", (x, y, vw, vh) => {
    const { left, top } = cardPlace(x, y, W, H, vw, vh);
    const under = x >= left && x <= left + W && y >= top && y <= top + H;
    expect(under).toBe(false);
    if (vw >= W + 16) {
      expect(left).toBeGreaterThanOrEqual(8);
      expect(left + W).toBeLessThanOrEqual(vw - 8);
    }
  });
});

describe("HoverCard", () => {
  it("marks the hidden characters of the arc's name and of the focus it is a share of", () => {
    const node = { name: "abc\u202Etxt.exe", size: 250, files: 1, isDir: false, restCount: 0, rest: false };
    render(createElement(HoverCard, { node, focusName: "new\nline", focusSize: 1000 }));
    const card = screen.getByTestId("chart-card");
    expect(card.textContent).toBe("abc⟨U+202E⟩txt.exe250 B25% van new\\nline");
    expect([...card.querySelectorAll("[data-mark]")].map((m) => m.textContent)).toEqual(["⟨U+202E⟩", "\\n"]);
  });
});
