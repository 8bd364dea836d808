import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";
import { isTopDialog } from "./useDialog";

// jsdom lays nothing out; every element counts as displayed here.
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => vi.useRealTimers());

describe("Modal", () => {
  it("moves the focus in, traps Tab both ways and gives the focus back on close", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const onClose = vi.fn();
    const view = render(
      <Modal title="Updates" onClose={onClose}>
        <a href="#a">first link</a>
        <button type="button">last</button>
      </Modal>,
    );
    await act(async () => vi.advanceTimersByTimeAsync(60));
    const close = screen.getByRole("button", { name: "Sluiten" });
    const last = screen.getByRole("button", { name: "last" });
    expect(document.activeElement).toBe(close);
    last.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    opener.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("Enter confirms except on a button, Escape closes only the topmost dialog", async () => {
    const lower = { close: vi.fn(), confirm: vi.fn() };
    const upper = { close: vi.fn() };
    render(
      <>
        <Modal title="Lower" onClose={lower.close} onConfirm={lower.confirm}>
          <p>x</p>
        </Modal>
      </>,
    );
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(lower.confirm).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByRole("button", { name: "Sluiten" }), { key: "Enter" });
    expect(lower.confirm).toHaveBeenCalledTimes(1);

    render(
      <Modal title="Upper" onClose={upper.close}>
        <p>y</p>
      </Modal>,
    );
    const dialogs = screen.getAllByRole("dialog");
    expect(isTopDialog(dialogs[1])).toBe(true);
    expect(isTopDialog(dialogs[0])).toBe(false);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(upper.close).toHaveBeenCalledTimes(1);
    expect(lower.close).not.toHaveBeenCalled();
  });

  it("closes on a click on the backdrop, but not after a press that began inside (selecting text, say)", () => {
    const onClose = vi.fn();
    render(
      <Modal title="Pad" onClose={onClose}>
        <input aria-label="pad" />
      </Modal>,
    );
    const backdrop = screen.getByRole("dialog").parentElement!;
    fireEvent.pointerDown(screen.getByLabelText("pad"));
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByLabelText("pad"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
