// The filter bar on the results screen: opened by key, set on the backend with the screen loaded
// anew, cleared by Escape or its button, its errors worded, and its matches put in the basket.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { BRIDGE_ERRORS } from "../backend/errors";
import type { Backend, FilterSpec, MatchingFiles } from "../backend/types";
import { flush } from "../../test/flush";
import { chart, fakeBackend, mount, useResultsSuite } from "./resultsFixture";
import { dayStart, monthsBack } from "./FilterBar";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

function filteringBackend(matches: Partial<MatchingFiles> = {}) {
  const fake = fakeBackend();
  const setFilter = vi.fn(async (_spec: FilterSpec, _focus?: number) => ({ active: true, root: { files: 1, bytes: 500 }, focus: { files: 1, bytes: 500 } }));
  const clearFilter = vi.fn(async () => {});
  const matchingFiles = vi.fn(async () => ({
    items: [{ id: 111, path: "C:\\Users\\Veltrin\\film.mkv", size: 500, files: 1, isDir: false }],
    entries: 1, files: 1, bytes: 500, ...matches,
  }));
  const children = vi.spyOn(fake.backend, "children");
  const backend: Backend = { ...fake.backend, setFilter, clearFilter, matchingFiles };
  return { backend, setFilter, clearFilter, matchingFiles, children };
}

const nameField = () => screen.getByRole("textbox", { name: "Naam of patroon" });

async function filterBy(name: string) {
  fireEvent.keyDown(window, { key: "f", ctrlKey: true });
  await act(async () => new Promise((r) => requestAnimationFrame(() => r(undefined))));
  expect(document.activeElement).toBe(nameField());
  fireEvent.change(nameField(), { target: { value: name } });
  await flush();
}

describe("filter bar", () => {
  it("sets the filter, loads the screen anew, shows the band and clears with Escape", async () => {
    const { backend, setFilter, clearFilter, children } = filteringBackend();
    mount(backend);
    await flush();
    const before = children.mock.calls.length;
    await filterBy("*.iso");
    expect(setFilter).toHaveBeenCalledWith({ name: "*.iso" }, 0);
    expect(children.mock.calls.length).toBeGreaterThan(before);
    expect(screen.getByTestId("filter-band").textContent).toMatch(/^Filter actief: \d+ passende bestanden/);
    // The matching files fill the circle: the drive's free space says nothing about them.
    const lastUsed = () => chart.calls.filter((c) => c[0] === "ingest").at(-1)?.[3];
    expect(lastUsed()).toBe(1);

    // Escape in the field closes the bar and keeps the filter; outside a field it clears it.
    fireEvent.keyDown(nameField(), { key: "Escape" });
    expect(screen.queryByRole("search")).toBeNull();
    expect(clearFilter).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    await flush();
    expect(clearFilter).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("filter-band")).toBeNull();
    expect(lastUsed()).toBeLessThan(1);
  });

  it.each([
    [BRIDGE_ERRORS.badPattern, "Dit patroon klopt niet: een [ zonder ]."],
    [BRIDGE_ERRORS.badDateRange, "De periode klopt niet: 'voor' moet na 'vanaf' liggen."],
    ["schijf weg", "Filteren lukte niet: schijf weg"],
  ])("words the refusal %s and keeps the screen unfiltered", async (error, text) => {
    const { backend, setFilter } = filteringBackend();
    setFilter.mockRejectedValueOnce(new Error(error));
    mount(backend);
    await flush();
    await filterBy("[abc");
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(screen.queryByTestId("filter-band")).toBeNull();
  });

  it("puts all matching files in the basket and opens the drawer, or none when there are too many", async () => {
    const { backend, matchingFiles, clearFilter } = filteringBackend();
    const first = mount(backend);
    await flush();
    await filterBy("film");
    fireEvent.click(within(screen.getByTestId("filter-band")).getByRole("button", { name: /^Alle .* in de opruimmand/ }));
    await flush();
    expect(matchingFiles).toHaveBeenCalledWith(0, 10_000);
    expect(within(screen.getByRole("complementary")).getByText("film.mkv")).toBeInTheDocument();

    // A screen that goes leaves the tree unfiltered.
    first.unmount();
    expect(clearFilter).toHaveBeenCalledTimes(1);
    const many = filteringBackend({ entries: 20_000 });
    mount(many.backend);
    await flush();
    await filterBy("film");
    fireEvent.click(within(screen.getByTestId("filter-band")).getByRole("button", { name: /^Alle/ }));
    await flush();
    expect(screen.getByRole("alert").textContent).toMatch(/^Meer dan 10\.000 passende items/);
    expect(screen.queryByRole("complementary")).toBeNull();
  });

  it("applies as the fields change: the newest spec goes at once with the screen's questions, and only its answer is shown", async () => {
    const { backend, setFilter, clearFilter, children } = filteringBackend();
    const pending = new Map<string, { done: () => void; fail: (error: string) => void }>();
    setFilter.mockImplementation(
      (spec: FilterSpec) =>
        new Promise((done, fail) =>
          pending.set(spec.name ?? "", {
            done: () => done({ active: true, root: { files: 1, bytes: 500 }, focus: { files: 1, bytes: 500 } }),
            fail: (error) => fail(new Error(error)),
          }),
        ),
    );
    mount(backend);
    await flush();
    fireEvent.keyDown(window, { key: "/" });
    await act(async () => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    const loadsBefore = children.mock.calls.length;
    const sent = () => setFilter.mock.calls.map((c) => c[0].name);
    // The screen's questions go in the same task as the filter, right after it.
    fireEvent.change(nameField(), { target: { value: "f" } });
    expect(sent()).toEqual(["f"]);
    expect(children.mock.calls.length - loadsBefore).toBe(1);
    expect(children.mock.invocationCallOrder.at(-1)!).toBeGreaterThan(setFilter.mock.invocationCallOrder.at(-1)!);
    // The next one goes without waiting; with two on their way, the newest waits.
    for (const typed of ["fi", "fil", "film"]) fireEvent.change(nameField(), { target: { value: typed } });
    await flush();
    expect(sent()).toEqual(["f", "fi"]);

    // An overtaken answer shows nothing, and makes way for the newest spec.
    await act(async () => pending.get("f")!.done());
    await flush();
    expect(sent()).toEqual(["f", "fi", "film"]);
    expect(screen.queryByTestId("filter-band")).toBeNull();
    await act(async () => pending.get("fi")!.fail(BRIDGE_ERRORS.cancelled));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByTestId("filter-band")).toBeNull();
    await act(async () => pending.get("film")!.done());
    await flush();
    expect(screen.getByTestId("filter-band")).toBeInTheDocument();
    expect(nameField()).toHaveValue("film");
    // The load takes up the questions sent with the filter: none are asked again.
    expect(children.mock.calls.length - loadsBefore).toBe(3);
    setFilter.mockImplementation(async () => ({ active: true, root: { files: 1, bytes: 500 }, focus: { files: 1, bytes: 500 } }));

    // A quick pick joins the name; emptied fields clear the filter.
    fireEvent.click(screen.getByRole("button", { name: "1 jaar" }));
    await flush();
    expect(setFilter).toHaveBeenLastCalledWith({ name: "film", modifiedBefore: dayStart(monthsBack(12)) }, 0);
    fireEvent.change(nameField(), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "1 jaar" }));
    await flush();
    expect(setFilter).toHaveBeenLastCalledWith({ modifiedBefore: dayStart(monthsBack(12)) }, 0);
    expect(clearFilter).not.toHaveBeenCalled();
  });

  it("empties its fields when the filter is cleared from outside them, and sets nothing anew", async () => {
    const { backend, setFilter } = filteringBackend();
    mount(backend);
    await flush();
    await filterBy("iso");
    fireEvent.keyDown(nameField(), { key: "Escape" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    await flush();
    fireEvent.keyDown(window, { key: "/" });
    await act(async () => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(nameField()).toHaveValue("");
    // Clearing set nothing anew.
    expect(setFilter).toHaveBeenCalledTimes(1);
  });

  it("reads its dates as local days and its quick picks as months back", () => {
    expect(dayStart("2024-02-29")).toBe(new Date(2024, 1, 29).getTime() / 1000);
    expect(dayStart("")).toBeUndefined();
    expect(monthsBack(1, new Date(2026, 2, 31))).toBe("2026-02-28");
    expect(monthsBack(24, new Date(2026, 11, 19))).toBe("2024-12-19");
  });
});
