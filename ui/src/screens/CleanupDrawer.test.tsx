import { fireEvent, render, screen } from "@testing-library/react";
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
