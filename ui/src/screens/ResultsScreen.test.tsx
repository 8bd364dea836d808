// The results screen: what it loads and shows, how the chart and the lists follow one another.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ViewNode } from "../backend/types";
import { flush } from "../../test/flush";
import { chart, chartProps, gate, fakeBackend, mount, rowNames, crumbNames, centre, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

describe("ResultsScreen loads", () => {
  it("starts the chart from the root slice, fills the lists and zooms by row", async () => {
    const { backend, calls } = fakeBackend();
    mount(backend);
    await flush();
    expect(chart.calls[0]).toEqual(["reset", expect.objectContaining({ id: 0, size: 1000 }), 0.25]);
    expect(calls.filter((c) => c.startsWith("view"))).toEqual(["view:0:5"]);
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
    expect(crumbNames()).toEqual(["C:"]);
    expect(screen.getByRole("img", { name: /^Verdeling/ }).getAttribute("aria-label")).toBe("Verdeling van C:\\: grootste is Users, 600 B");

    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    // The root's rows are gone at once, not left fading under the new ones.
    expect(within(screen.getByRole("list", { name: "Inhoud" })).queryAllByTestId("item-row")).toHaveLength(2);
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(chart.calls.slice(1).filter((c) => c[0] !== "hover")).toEqual([
      ["ingest", expect.objectContaining({ id: 1 }), 1, undefined],
      ["focus", 1],
    ]);
    expect(screen.getByText("Eén niveau omhoog: Backspace")).toBeInTheDocument();

    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(chart.calls.at(-1)).toEqual(["focus", 0]);
    // At the root, going up changes nothing.
    const before = chart.calls.length;
    act(() => chartProps().onUp());
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(chart.calls.length).toBe(before);
  });

  it("never lets a slow superseded answer reach the lists, crumbs or chart", async () => {
    const { backend, gates } = fakeBackend();
    mount(backend);
    await flush();
    // Users' lists hang; meanwhile the user opens Windows.
    const slow = gate();
    gates.set("children:1", slow);
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Windows" }));
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    slow.open();
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    expect(crumbNames()).toEqual(["C:", "Windows"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([2]);

    // Going up, the root's answers hang; the user returns to Windows by its crumb first. The
    // screen never changed over to the root, so Windows needs no new slice.
    const slowRoot = gate();
    gates.set("children:0", slowRoot);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    gates.delete("children:0");
    const nav = screen.getByRole("navigation", { name: "Kruimelpad" });
    fireEvent.click(within(nav).getByRole("button", { name: "Windows" }));
    await flush();
    const ingests = chart.calls.filter((c) => c[0] === "ingest").length;
    slowRoot.open();
    await flush();
    expect(rowNames()).toEqual(["System32"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").length).toBe(ingests);
    expect(chart.calls.filter((c) => c[0] === "focus").at(-1)).toEqual(["focus", 2]);

    // A superseded slice is dropped too: Users' lists arrive, its slice hangs, the user goes up.
    const slowSlice = gate();
    gates.set("view:1:5", slowSlice);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    slowSlice.open();
    await flush();
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([2, 0, 0]);
    expect(chart.calls.at(-1)).toEqual(["focus", 0]);
  });

  it("asks a new focus's questions in the click itself, and changes over once its lists have answered", async () => {
    const { backend, gates, calls } = fakeBackend();
    mount(backend);
    await flush();
    const slow = gate();
    gates.set("largest:1", slow);
    calls.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    // Before any render or effect: every question, the chart's slice included.
    expect([...calls].sort()).toEqual(["categories:1", "children:1", "crumbs:1", "largest:1", "view:1:5"]);
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(chart.calls.some((c) => c[0] === "ingest")).toBe(false);
    slow.open();
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(rowNames()).toEqual(["Veltrin", "Public"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").map((c) => (c[1] as ViewNode).id)).toEqual([1]);
    // Nothing was asked twice.
    expect(calls.filter((c) => /^[a-z]+:1(:\d+)?$/.test(c))).toHaveLength(5);
  });

  it("lists 50 of 80 children and counts the rest, in the Contents tab only", async () => {
    const { backend } = fakeBackend(true);
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    // A new list mounts its rows over a few frames.
    await waitFor(() => expect(rowNames()).toHaveLength(50), { timeout: 30_000 });
    expect(screen.getByText("Nog 30 kleinere items")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    await waitFor(() => expect(rowNames()).toHaveLength(50), { timeout: 30_000 });
    expect(screen.queryByText(/kleinere items/)).toBeNull();
  }, 60_000);

  // Eighty rows and two zooms: more time on a loaded machine.
  it("loads the next rows from the line of further items, and drops them after a newer load", async () => {
    const { backend, gates } = fakeBackend(true);
    const children = vi.spyOn(backend, "children");
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Nog 30 kleinere items" }));
    await flush();
    expect(children).toHaveBeenLastCalledWith(4, 50, 200);
    await waitFor(() => expect(rowNames()).toHaveLength(80), { timeout: 30_000 });
    expect(rowNames().slice(48, 52)).toEqual(["f48.txt", "f49.txt", "f50.txt", "f51.txt"]);
    expect(screen.queryByText(/kleinere items/)).toBeNull();

    // An answer that arrives after the focus has moved on changes nothing.
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    const slow = gate();
    gates.set("children:4", slow);
    fireEvent.click(screen.getByRole("button", { name: "Nog 30 kleinere items" }));
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    slow.open();
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
    expect(rowNames()).toHaveLength(4);
    expect(rowNames()).not.toContain("f50.txt");
  }, 60_000);

  it("leaves the focus alone while a dialog is open", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    const menu = document.createElement("div");
    menu.setAttribute("role", "dialog");
    document.body.append(menu);
    fireEvent.keyDown(window, { key: "Backspace" });
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    menu.remove();
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });

  it("shows locks in both tabs, each largest file's folder, and switches tabs", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    const windowsRow = screen.getByRole("button", { name: "Inzoomen op Windows" }).closest("[data-testid=item-row]")!;
    expect(within(windowsRow as HTMLElement).getByRole("img", { name: "Beschermd door Windows" })).toBeInTheDocument();
    expect(within(windowsRow as HTMLElement).getByRole("button", { name: "Beschermd door Windows" })).toBeDisabled();
    const usersRow = screen.getByRole("button", { name: "Inzoomen op Users" }).closest("[data-testid=item-row]")!;
    expect(within(usersRow as HTMLElement).getByRole("button", { name: "Toevoegen aan opruimlijst" })).toBeEnabled();

    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    expect(screen.getByRole("tab", { name: "Grootste bestanden" })).toHaveAttribute("aria-selected", "true");
    await flush();
    expect(rowNames()).toEqual(["film.mkv", "System32", "Public", "pagefile.sys"]);
    // The file in C:\Windows is locked as its folder is; each file says where it lies below the scan root.
    const rowOf = (name: string) => screen.getByRole("button", { name }).closest("[data-testid=item-row]") as HTMLElement;
    expect(within(rowOf("System32")).getByRole("button", { name: "Beschermd door Windows" })).toBeDisabled();
    expect(within(rowOf("film.mkv")).getByRole("button", { name: "Toevoegen aan opruimlijst" })).toBeEnabled();
    expect(["film.mkv", "System32", "Public", "pagefile.sys"].map((n) => within(rowOf(n)).getByTestId("row-folder").textContent)).toEqual([
      "Users\\Veltrin",
      "Windows",
      "Users",
      "C:",
    ]);
    // Largest rows never zoom.
    fireEvent.click(screen.getByRole("button", { name: "System32" }));
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });

  it("links hover between chart and rows and shows it in the centre", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    expect(centre()).toContain("C:\\");
    const node = { id: 1, key: "n1", name: "Users", size: 600, files: 2, isDir: true } as never;
    act(() => chartProps().onHover(node));
    await flush();
    expect(document.querySelector('[data-hovered="true"]')!.textContent).toContain("Users");
    expect(centre()).toContain("Users");
    expect(centre()).toContain("60%");
    act(() => chartProps().onHover(null));
    expect(document.querySelector("[data-hovered]")).toBeNull();

    const row = screen.getByRole("button", { name: "Inzoomen op Windows" }).closest("[data-testid=item-row]")!;
    fireEvent.pointerEnter(row);
    await flush();
    expect(chart.calls.at(-1)).toEqual(["hover", 2]);
    expect(centre()).toContain("Windows");
    fireEvent.pointerLeave(row);
    expect(chart.calls.at(-1)).toEqual(["hover", null]);
  });
});
