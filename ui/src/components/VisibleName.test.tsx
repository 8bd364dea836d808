import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { describe, expect, it } from "vitest";
import { useToast } from "../hooks/useToast";
import { CutText } from "./CutText";
import { ToastHost } from "./ToastHost";
import { NamedText, VisibleName } from "./VisibleName";

/** The characters that reorder or hide text; none may reach the screen as they are. */
const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]/u;

const marks = (el: Element) => [...el.querySelectorAll("[data-mark]")].map((m) => m.textContent);

describe("VisibleName", () => {
  it("shows each hidden character as a mark of its own, in order, and the rest as it is", () => {
    const { container } = render(<VisibleName name={"abc\u202Etxt.exe"} />);
    const name = container.firstElementChild!;
    expect(name.textContent).toBe("abc⟨U+202E⟩txt.exe");
    expect(name.textContent).not.toMatch(HIDDEN);
    expect(marks(name)).toEqual(["⟨U+202E⟩"]);
    // A mark reads left to right on its own, whatever the name's direction.
    expect(name.querySelector("[data-mark]")).toHaveAttribute("dir", "ltr");
  });

  it.each([
    ["newline", "new\nline", ["\\n"], "new\\nline"],
    ["tab and NUL", "a\tb\u0000", ["\\t", "⟨U+0000⟩"], "a\\tb⟨U+0000⟩"],
    ["isolate and zero-width space", "\u2067x\u200B", ["⟨U+2067⟩", "⟨U+200B⟩"], "⟨U+2067⟩x⟨U+200B⟩"],
    ["plain name", "report.pdf", [], "report.pdf"],
    ["ZWNJ of a Persian word stays text", "می\u200Cخواهم", [], "می\u200Cخواهم"],
  ])("%s", (_label, name, want, text) => {
    const { container } = render(<VisibleName name={name} />);
    expect(marks(container)).toEqual(want);
    expect(container.textContent).toBe(text);
  });

  it("fills a sentence of the text table with marked names and plain values", () => {
    const { container } = render(<NamedText template="{pct} van {name} ({missing})" values={{ pct: "40%" }} names={{ name: "a\u202Eb" }} />);
    expect(container.textContent).toBe("40% van a⟨U+202E⟩b ({missing})");
    expect(marks(container)).toEqual(["⟨U+202E⟩"]);
  });
});

describe("CutText", () => {
  it("marks hidden characters in the text and in the bubble that shows it whole", () => {
    render(<CutText testId="cut" text={"x\u202Eevil\nname"} />);
    const cut = screen.getByTestId("cut");
    expect(marks(cut)).toEqual(["⟨U+202E⟩", "\\n"]);
    // A cut text: jsdom lays nothing out, so the widths say so.
    Object.defineProperty(cut, "scrollWidth", { value: 200 });
    Object.defineProperty(cut, "clientWidth", { value: 100 });
    fireEvent.pointerEnter(cut);
    const bubble = screen.getByTestId("full-text");
    expect(bubble.textContent).toBe("x⟨U+202E⟩evil\\nname");
    expect(marks(bubble)).toEqual(["⟨U+202E⟩", "\\n"]);
  });

  it("cut from the start, still marks", () => {
    render(<CutText testId="cut" text={"/home/a\u202Eb"} cut="start" />);
    expect(marks(screen.getByTestId("cut"))).toEqual(["⟨U+202E⟩"]);
  });
});

describe("toast line", () => {
  it("shows a path in its text with marks", () => {
    function Host() {
      const { toast, showToast, dismissToast } = useToast();
      useEffect(() => showToast("Opgeslagen in /tmp/abc\u202Etxt.exe.json (1 KB)"), [showToast]);
      return <ToastHost toast={toast} onDismiss={dismissToast} />;
    }
    act(() => void render(<Host />));
    const line = screen.getByRole("status");
    expect(line.textContent).toBe("Opgeslagen in /tmp/abc⟨U+202E⟩txt.exe.json (1 KB)");
    expect(marks(line)).toEqual(["⟨U+202E⟩"]);
  });
});
