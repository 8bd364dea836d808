// The results screen and the chart's arcs: a file's arc picks its row, and an arc's actions are
// those of a row.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import type { SNode } from "../sunburst/engine";
import { chartProps, crumbNames, fakeBackend, mount, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

const arc = (id: number, name: string, size: number, isDir: boolean): SNode =>
  ({ id, key: "n" + id, name, size, files: 1, isDir, category: "other", restCount: 0, parentKey: "n0", depth: 1 }) as SNode;

const rowOf = (name: string) => screen.getByText(name, { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
const menuItems = () => screen.getAllByRole("menuitem").map((el) => el.textContent);

describe("the chart's arcs on the results screen", () => {
  it("a click on a file's arc gives its row the focus and the highlight; one outside the list does nothing", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    act(() => chartProps().onSelect(arc(3, "pagefile.sys", 100, false)));
    const row = rowOf("pagefile.sys");
    expect(row.contains(document.activeElement)).toBe(true);
    expect(row).toHaveAttribute("data-hovered", "true");
    // A file deeper down has no row here: the focus stays, nothing zooms.
    const before = document.activeElement;
    act(() => chartProps().onSelect(arc(111, "film.mkv", 500, false)));
    await flush();
    expect(document.activeElement).toBe(before);
    expect(crumbNames()).toHaveLength(1);
  });

  it("offers a folder's actions, puts it in the basket with its path, and copies", async () => {
    const { backend } = fakeBackend();
    const view = mount(backend);
    await flush();
    act(() => chartProps().onMenu!(arc(1, "Users", 600, true), { x: 40, y: 50 }, ["Users"]));
    expect(screen.getByRole("menu", { name: "Acties voor Users" })).toBeInTheDocument();
    expect(menuItems()).toEqual(["Inzoomen", "Openen in Verkenner", "Pad kopiëren", "Toevoegen aan opruimlijst"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Toevoegen aan opruimlijst" }));
    await flush();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (1)" }));
    expect(within(screen.getByRole("complementary")).getByText("C:\\Users")).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    // The same arc again: its basket entry now takes it out.
    act(() => chartProps().onMenu!(arc(1, "Users", 600, true), { x: 40, y: 50 }, ["Users"]));
    expect(menuItems()).toContain("Uit opruimlijst halen");
    fireEvent.click(screen.getByRole("menuitem", { name: "Pad kopiëren" }));
    await flush();
    expect(backend.copyPath).toHaveBeenCalledWith(1);
    expect(view.showToast).toHaveBeenCalledWith("Pad gekopieerd", 3000);
  });

  it("offers no zoom for a file and a disabled basket entry for a protected place", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    act(() => chartProps().onMenu!(arc(3, "pagefile.sys", 100, false), { x: 1, y: 1 }, ["pagefile.sys"]));
    expect(menuItems()).toEqual(["Openen in Verkenner", "Pad kopiëren", "Toevoegen aan opruimlijst"]);
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    act(() => chartProps().onMenu!(arc(2, "Windows", 300, true), { x: 1, y: 1 }, ["Windows"]));
    expect(menuItems()).toContain("Beschermd door Windows");
  });
});
