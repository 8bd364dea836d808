import { describe, expect, it } from "vitest";
import { touchedYet } from "./firstTouch";

describe("firstTouch", () => {
  it("does not count a script's own presses and clicks as the person's", () => {
    window.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    document.body.click();
    expect(touchedYet()).toBe(false);
  });
});
