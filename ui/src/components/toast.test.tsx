import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useEffect } from "react";
import { useToast, type ToastAction } from "../hooks/useToast";
import { ToastHost } from "./ToastHost";

function Host({ action, ms = 8000 }: { action?: ToastAction; ms?: number }) {
  const { toast, showToast, dismissToast } = useToast();
  useEffect(() => showToast("Moved", ms, action), [showToast, action, ms]);
  return (
    <>
      <input aria-label="field" />
      <ToastHost toast={toast} onDismiss={dismissToast} />
    </>
  );
}

const line = () => screen.queryByText("Moved");
const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

describe("toast line", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stands still while pointed at or focused, then runs on for the time it had left", async () => {
    const onClick = vi.fn();
    render(<Host action={{ label: "Undo", onClick }} />);
    await advance(5000);
    const box = line()!.parentElement!;
    fireEvent.pointerEnter(box);
    await advance(20_000);
    expect(line()).toBeInTheDocument();
    // Focus on the action takes over the hold from the pointer.
    fireEvent.focus(screen.getByRole("button", { name: "Undo" }));
    fireEvent.pointerLeave(box);
    await advance(20_000);
    expect(line()).toBeInTheDocument();
    fireEvent.blur(screen.getByRole("button", { name: "Undo" }));
    await advance(2900);
    expect(line()).toBeInTheDocument();
    await advance(200);
    expect(line()).toBeNull();
    expect(onClick).not.toHaveBeenCalled();
  });

  it("runs its action once with Ctrl+Z or Cmd+Z while it shows, never from a text field or after it has gone", async () => {
    const onClick = vi.fn();
    render(<Host action={{ label: "Undo", onClick, key: "z" }} />);
    expect(screen.getByRole("button", { name: "Undo" })).toHaveAttribute("aria-keyshortcuts", "Control+Z");
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "z", ctrlKey: true });
    fireEvent.keyDown(window, { key: "z" });
    fireEvent.keyDown(window, { key: "z", ctrlKey: true, shiftKey: true });
    expect(onClick).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Z", metaKey: true });
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(line()).toBeNull();
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("offers no shortcut after its time", async () => {
    const onClick = vi.fn();
    render(<Host action={{ label: "Undo", onClick, key: "z" }} ms={3000} />);
    await advance(3000);
    expect(line()).toBeNull();
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(onClick).not.toHaveBeenCalled();
  });
});
