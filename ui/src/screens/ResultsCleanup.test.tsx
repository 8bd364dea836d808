// The results screen's cleanup: the basket, the two-step move to the trash, undo and what a refusal leaves.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import { chart, chartProps, gate, fakeBackend, mount, rowNames, crumbNames, centre, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

describe("cleanup", () => {
  async function withBasket(names: string[]) {
    const fb = fakeBackend();
    const view = mount(fb.backend);
    await flush();
    for (const name of names) {
      const row = screen.getByText(name, { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
      fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    }
    await flush();
    return { ...fb, ...view };
  }
  const openDrawer = (n: number) => fireEvent.click(screen.getByRole("button", { name: `Opruimlijst openen (${n})` }));
  const confirmButton = () =>
    within(screen.getByRole("complementary", { name: "Opruimlijst" })).getByRole("button", {
      name: /Naar prullenbak|Zeker weten/,
    });

  it("arms on the first click, disarms after 3000 ms, and moves on the second click", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { backend, showToast } = await withBasket(["Users", "pagefile.sys"]);
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("2");
    openDrawer(2);
    expect(screen.getByText("700 B vrijmaken")).toBeInTheDocument();
    expect(screen.getByText("C:\\Users")).toBeInTheDocument();

    fireEvent.click(confirmButton());
    await flush();
    expect(confirmButton()).toHaveTextContent("Zeker weten? 2 items");
    act(() => vi.advanceTimersByTime(2999));
    await flush();
    expect(confirmButton()).toHaveTextContent("Zeker weten? 2 items");
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(confirmButton()).toHaveTextContent("Naar prullenbak");
    expect(backend.trash).not.toHaveBeenCalled();

    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([1, 3], 4);
    expect(screen.queryByRole("complementary", { name: "Opruimlijst" })).toBeNull();
    expect(screen.queryByTestId("cleanup-badge")).toBeNull();
    expect(showToast).toHaveBeenLastCalledWith("700 B naar de prullenbak", 8000, expect.objectContaining({ label: "Ongedaan maken" }));
    expect(centre()).toContain("Vrijgemaakt");
    // The screen reloads: the lists no longer hold the moved items, and the chart gets the new slice.
    expect(rowNames()).toEqual(["Windows"]);
    expect(chart.calls.filter((c) => c[0] === "ingest").at(-1)).toEqual(["ingest", expect.objectContaining({ size: 300 }), 0, 300 / 3300]);
  });

  it("keeps the banner a full 4000 ms after the latest move", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { showToast } = await withBasket(["pagefile.sys"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    act(() => vi.advanceTimersByTime(2000));

    const row = screen.getByText("Users", { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("600 B naar de prullenbak", 8000, expect.anything());

    act(() => vi.advanceTimersByTime(2000)); // the first banner's timer fires: the new banner is 2000 ms old
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    expect(centre()).toContain("600 B");
    act(() => vi.advanceTimersByTime(1999));
    await flush();
    expect(centre()).toContain("Vrijgemaakt");
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(centre()).not.toContain("Vrijgemaakt");
  });

  it("takes no second confirmation while a move is under way", async () => {
    const { backend, gates } = await withBasket(["pagefile.sys"]);
    const slow = gate();
    gates.set("trash", slow);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledTimes(1);
    slow.open();
    await flush();
    expect(screen.queryByRole("complementary")).toBeNull();
  });

  it("keeps basket and drawer when the move fails", async () => {
    const { backend, showToast } = await withBasket(["pagefile.sys"]);
    vi.mocked(backend.trash).mockRejectedValueOnce("mislukt");
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("Verplaatsen naar de prullenbak is niet gelukt", 5000);
    expect(screen.getByRole("complementary", { name: "Opruimlijst" })).toBeInTheDocument();
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
  });

  it("undoes the move from the toast and reloads", async () => {
    const { backend, showToast } = await withBasket(["pagefile.sys"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(rowNames()).toEqual(["Users", "Windows"]);
    const action = showToast.mock.calls.at(-1)![2] as { onClick: () => void };
    act(() => action.onClick());
    await flush();
    expect(backend.undoTrash).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenLastCalledWith("1 item teruggezet");
    expect(centre()).not.toContain("Vrijgemaakt");
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
  });

  it("reports refused items and leads out of a focus that was moved", async () => {
    const { backend, showToast } = await withBasket(["Users", "Windows"].slice(0, 1));
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    openDrawer(1);
    fireEvent.click(confirmButton());
    fireEvent.click(confirmButton());
    await flush();
    expect(backend.trash).toHaveBeenCalledWith([1], 4);
    expect(crumbNames()).toEqual(["C:"]);
    expect(rowNames()).toEqual(["Windows", "pagefile.sys"]);
    expect(showToast).toHaveBeenLastCalledWith("600 B naar de prullenbak", 8000, expect.anything());
  });

  it("adds from the Largest tab with the copied path, and Escape closes only the drawer", async () => {
    const { backend } = await withBasket([]);
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    fireEvent.click(screen.getByRole("tab", { name: "Grootste bestanden" }));
    await flush();
    const row = screen.getByText("film.mkv", { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    await flush();
    expect(backend.copyPath).toHaveBeenCalledWith(111);
    expect(within(row).getByRole("button", { name: "Uit opruimlijst halen" })).toHaveAttribute("aria-pressed", "true");
    openDrawer(1);
    expect(screen.getByText("C:\\Users\\Veltrin\\film.mkv")).toBeInTheDocument();

    // Backspace still goes up with the drawer open; Escape closes only the drawer.
    act(() => chartProps().onSelect({ id: 11, key: "n11", name: "Veltrin", size: 500, files: 1, isDir: true } as never));
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users", "Veltrin"]);
    fireEvent.keyDown(window, { key: "Backspace" });
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    expect(screen.getByRole("complementary", { name: "Opruimlijst" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(screen.queryByRole("complementary")).toBeNull();
    expect(crumbNames()).toEqual(["C:", "Users"]);
    fireEvent.keyDown(window, { key: "Escape" });
    await flush();
    expect(crumbNames()).toEqual(["C:"]);
  });
});
