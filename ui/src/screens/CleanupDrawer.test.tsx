import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { Item } from "../backend/types";
import { CleanupButton } from "./CleanupButton";
import { CleanupDrawer, type CleanupEntry } from "./CleanupDrawer";
import { legendEntries } from "./CategoryLegend";

const item = (id: number, name: string, size: number, isDir = false): Item => ({
  id, name, size, files: 1, isDir, category: "other", modified: 0, cloud: false, denied: false, hasChildren: false,
});

describe("CleanupDrawer", () => {
  it("with an empty basket shows the empty text and a disabled button, and no badge", () => {
    render(
      <>
        <CleanupButton count={0} onClick={() => {}} />
        <CleanupDrawer open entries={[]} onClose={() => {}} onRemove={() => {}} onConfirm={() => {}} />
      </>,
    );
    expect(screen.getByText(/Nog niets gekozen/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Naar prullenbak" })).toBeDisabled();
    expect(screen.queryByTestId("cleanup-badge")).toBeNull();
    expect(screen.getByRole("button", { name: "Opruimlijst openen (0)" })).toBeInTheDocument();
  });

  it("counts a folder and a file inside it, and names each remove button", () => {
    const onRemove = vi.fn();
    const entries: CleanupEntry[] = [
      { item: item(4, "Temp", 2048, true), path: "C:\\Temp" },
      { item: item(5, "a.tmp", 1024), path: "C:\\Temp\\a.tmp" },
    ];
    render(<CleanupDrawer open entries={entries} onClose={() => {}} onRemove={onRemove} onConfirm={() => {}} />);
    expect(screen.getByText("3,0 KB vrijmaken")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Uit opruimlijst halen: Temp" }));
    expect(onRemove).toHaveBeenCalledWith(4);
    expect(screen.getByText("C:\\Temp\\a.tmp")).toBeInTheDocument();
  });

  it("stays hidden while closed", () => {
    render(<CleanupDrawer open={false} entries={[]} onClose={() => {}} onRemove={() => {}} onConfirm={() => {}} />);
    expect(screen.queryByRole("complementary")).toBeNull();
  });
});

/** A drawer with its opener and a control outside it, as on the results screen. */
function DrawerBench({ onEscape }: { onEscape?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div onKeyDown={(e) => e.key === "Escape" && !e.defaultPrevented && onEscape?.()}>
      <button type="button">outside</button>
      <CleanupButton count={1} onClick={() => setOpen(true)} />
      <CleanupDrawer
        open={open}
        entries={[{ item: item(4, "Temp", 2048, true), path: "C:\\Temp" }]}
        onClose={() => setOpen(false)}
        onRemove={() => {}}
        onConfirm={() => {}}
      />
    </div>
  );
}

describe("CleanupDrawer keyboard", () => {
  const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey });

  it("keeps Tab inside while open, both ways and from outside", () => {
    render(<DrawerBench />);
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (1)" }));
    const close = screen.getByRole("button", { name: "Sluiten" });
    const remove = screen.getByRole("button", { name: "Uit opruimlijst halen: Temp" });
    const confirm = screen.getByRole("button", { name: "Naar prullenbak" });
    expect(document.activeElement).toBe(close);
    confirm.focus();
    tab();
    expect(document.activeElement).toBe(close);
    tab(true);
    expect(document.activeElement).toBe(confirm);
    // A focus left outside the drawer (a click elsewhere) comes back in with the next Tab.
    screen.getByRole("button", { name: "outside" }).focus();
    tab();
    expect(document.activeElement).toBe(close);
    // Between its own controls the browser steps as usual.
    remove.focus();
    expect(fireEvent.keyDown(remove, { key: "Tab" })).toBe(true);
  });

  it("closes on Escape, gives the focus back to its opener and keeps the Escape to itself", async () => {
    const onEscape = vi.fn();
    render(<DrawerBench onEscape={onEscape} />);
    const opener = screen.getByRole("button", { name: "Opruimlijst openen (1)" });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.keyDown(screen.getByRole("button", { name: "Uit opruimlijst halen: Temp" }), { key: "Escape" });
    expect(document.activeElement).toBe(opener);
    await waitFor(() => expect(screen.queryByRole("complementary")).toBeNull());
    expect(onEscape).not.toHaveBeenCalled();
  });

  it("has a solid surface and the basket icon, not a bin", () => {
    render(<DrawerBench />);
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (1)" }));
    const drawer = screen.getByRole("complementary");
    expect(drawer.className).toMatch(/bg-\[#f8fafc\](\s|$)/);
    expect(drawer.className).toMatch(/dark:bg-\[#0f172b\](\s|$)/);
    expect(drawer.className).not.toMatch(/backdrop-blur/);
    expect(document.querySelector(".lucide-shopping-basket")).not.toBeNull();
    expect(document.querySelector(".lucide-trash-2, .lucide-trash")).toBeNull();
  });
});

describe("legendEntries", () => {
  it.each([
    [[0, 0, 0, 0, 0, 0], []],
    [[5, 0, 10, 0, 5, 0], ["documents", "media", "archives"]],
    [[1, 1, 1, 1, 1, 1], ["media", "images", "documents", "apps", "archives", "other"]],
  ])("orders %j as %j", (totals, order) => {
    expect(legendEntries(totals).map((e) => e.category)).toEqual(order);
  });

  it("gives each entry its share of the sum", () => {
    expect(legendEntries([1, 0, 3, 0, 0, 0]).map((e) => e.share)).toEqual([0.75, 0.25]);
  });
});
