// The lists' sort header: which order holds, by pointer and keyboard, the pages the backend is
// asked for, and the choice kept over a new screen.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Backend, Item, SortKey, SortOrder } from "../backend/types";
import { flush } from "../../test/flush";
import { fakeBackend, mount, rowNames, useResultsSuite } from "./resultsFixture";
import { resetListSorts } from "./useSortAndFilter";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();
afterEach(() => act(() => resetListSorts()));

/** The fake drive answering children in name order when asked, and giving each item a time. */
function sortingBackend(many = false) {
  const fake = fakeBackend(many);
  const timed = (i: Item): Item => ({ ...i, modified: 1_700_000_000 - i.id * 1000 });
  const plain = fake.backend.children.bind(fake.backend);
  const largest = fake.backend.largest.bind(fake.backend);
  const children = vi.fn(async (id: number, offset: number, limit: number, sort?: SortKey, order?: SortOrder) => {
    const all = (await plain(id, 0, 1e6)).map(timed);
    if (sort === "name") all.sort((a, b) => a.name.localeCompare(b.name, "en", { numeric: true }));
    if (sort === "name" && order === "desc") all.reverse();
    return all.slice(offset, offset + limit);
  });
  const backend: Backend = { ...fake.backend, children, largest: async (id, limit) => (await largest(id, limit)).map(timed) };
  return { backend, children };
}

const header = () => screen.getByRole("table", { name: "Volgorde van de lijst" });
const cell = (name: string) => within(header()).getByRole("columnheader", { name: new RegExp(`^${name}`) });
const sortOf = (name: string) => cell(name).getAttribute("aria-sort");

describe("sort header", () => {
  it("says which order holds, turns it round on a second press and asks the backend for it", async () => {
    const { backend, children } = sortingBackend();
    mount(backend);
    await flush();
    expect(["Naam", "Gewijzigd", "Bestanden", "Grootte"].map(sortOf)).toEqual(["none", "none", "none", "descending"]);
    expect(children).toHaveBeenLastCalledWith(0, 0, 50);

    fireEvent.click(within(cell("Naam")).getByRole("button"));
    await flush();
    expect(sortOf("Naam")).toBe("ascending");
    expect(sortOf("Grootte")).toBe("none");
    expect(children).toHaveBeenLastCalledWith(0, 0, 50, "name", "asc");
    expect(rowNames()).toEqual(["pagefile.sys", "Users", "Windows"]);

    fireEvent.click(within(cell("Naam")).getByRole("button"));
    await flush();
    expect(sortOf("Naam")).toBe("descending");
    expect(rowNames()).toEqual(["Windows", "Users", "pagefile.sys"]);
    // Only the lists are asked again: the chart keeps its slice.
    expect(vi.mocked(children).mock.calls.length).toBe(3);
  });

  it("is one Tab stop whose arrow keys, Home and End move between the keys", async () => {
    const { backend } = sortingBackend();
    mount(backend);
    await flush();
    const buttons = within(header()).getAllByRole("button");
    expect(buttons.map((b) => b.tabIndex)).toEqual([-1, -1, -1, 0]);
    buttons[3].focus();
    fireEvent.keyDown(buttons[3], { key: "ArrowLeft" });
    expect(document.activeElement).toBe(buttons[2]);
    fireEvent.keyDown(buttons[2], { key: "Home" });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(buttons[0], { key: "ArrowLeft" });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(buttons[0], { key: "End" });
    expect(document.activeElement).toBe(buttons[3]);
  });

  it("asks for further pages in the chosen order, and keeps the choice for a new screen", async () => {
    const { backend, children } = sortingBackend(true);
    const first = mount(backend);
    await flush();
    fireEvent.click(within(cell("Naam")).getByRole("button"));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veel" }));
    await flush();
    expect(children).toHaveBeenLastCalledWith(4, 0, 50, "name", "asc");
    fireEvent.click(screen.getByRole("button", { name: "Nog 30 kleinere items" }));
    await flush();
    expect(children).toHaveBeenLastCalledWith(4, 50, 200, "name", "asc");
    await waitFor(() => expect(rowNames()).toHaveLength(80), { timeout: 30_000 });
    expect(rowNames().slice(0, 3)).toEqual(["f0.txt", "f1.txt", "f2.txt"]);
    expect(rowNames().slice(48, 51)).toEqual(["f48.txt", "f49.txt", "f50.txt"]);

    first.unmount();
    mount(backend);
    await flush();
    expect(sortOf("Naam")).toBe("ascending");
    expect(children).toHaveBeenLastCalledWith(0, 0, 50, "name", "asc");
  }, 60_000);

  it("shows the largest files by date or by size on the page", async () => {
    const { backend } = sortingBackend();
    mount(backend);
    await flush();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    expect(within(header()).getAllByRole("columnheader").map((c) => c.textContent)).toEqual(["Gewijzigd", "Grootte"]);
    expect(rowNames()).toEqual(["film.mkv", "System32", "Public", "pagefile.sys"]);
    fireEvent.click(within(cell("Gewijzigd")).getByRole("button"));
    await flush();
    expect(sortOf("Gewijzigd")).toBe("descending");
    // Newest first: the fake's times fall as the ids grow.
    expect(rowNames()).toEqual(["pagefile.sys", "Public", "System32", "film.mkv"]);
    fireEvent.click(within(cell("Gewijzigd")).getByRole("button"));
    await flush();
    expect(sortOf("Gewijzigd")).toBe("ascending");
    expect(rowNames()).toEqual(["film.mkv", "System32", "Public", "pagefile.sys"]);
    fireEvent.click(within(cell("Grootte")).getByRole("button"));
    await flush();
    expect(sortOf("Grootte")).toBe("descending");
    expect(rowNames()).toEqual(["film.mkv", "System32", "Public", "pagefile.sys"]);
  });
});

