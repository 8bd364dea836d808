// The results rows from the keyboard and their context menu: one Tab stop a row, the arrows to its
// actions, and the menu's actions doing what the row's buttons do.
import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import type { Change } from "../backend/types";
import { GrowthList } from "./GrowthList";
import { crumbNames, fakeBackend, mount, resultsList, rowNames, rowOf, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

const mainButton = (name: string) => within(rowOf(name)).getByRole("button", { name: `Inzoomen op ${name}` });

describe("a results row from the keyboard", () => {
  it("is one Tab stop, with its actions on the arrow keys", async () => {
    const user = userEvent.setup();
    mount(fakeBackend().backend);
    await flush();
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
    // Tab goes from row to row.
    mainButton("Users").focus();
    await user.tab();
    expect(document.activeElement).toBe(mainButton("Windows"));
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(mainButton("Users"));
    const tabbable = [...resultsList().querySelectorAll<HTMLElement>("button")].filter((b) => b.tabIndex >= 0);
    expect(tabbable).toHaveLength(3);

    await user.keyboard("{ArrowRight}");
    expect(document.activeElement).toBe(within(rowOf("Users")).getByRole("button", { name: "Openen in Verkenner" }));
    await user.keyboard("{ArrowRight}{ArrowRight}{ArrowRight}");
    expect(document.activeElement).toHaveAccessibleName("Toevoegen aan opruimlijst");
    await user.keyboard("{ArrowLeft}");
    expect(document.activeElement).toHaveAccessibleName("Pad kopiëren");
    await user.keyboard("{Home}");
    expect(document.activeElement).toBe(mainButton("Users"));
    await user.keyboard("{End}{Enter}");
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
    // From an action, Tab goes on to the next row.
    await user.tab();
    expect(document.activeElement).toBe(mainButton("Windows"));
    // A protected row's disabled basket button is no stop.
    await user.keyboard("{End}");
    expect(document.activeElement).toHaveAccessibleName("Pad kopiëren");
  });
});

describe("a row's context menu", () => {
  async function openOn(name: string, how: "pointer" | "key") {
    const user = userEvent.setup();
    const fb = fakeBackend();
    fb.backend.reveal = vi.fn(async () => {});
    const view = mount(fb.backend);
    await flush();
    if (how === "pointer") {
      fireEvent.contextMenu(rowOf(name), { button: 2, clientX: 20, clientY: 20 });
    } else {
      within(rowOf(name)).getAllByRole("button")[0].focus();
      await user.keyboard("{Shift>}{F10}{/Shift}");
    }
    return { user, ...fb, ...view, menu: screen.getByRole("menu", { name: `Acties voor ${name}` }) };
  }
  const entries = (menu: HTMLElement) => within(menu).getAllByRole("menuitem").map((m) => m.textContent);

  it("offers a folder zoom, reveal, copy and the basket, and each does what the row does", async () => {
    const { user, backend, showToast, menu } = await openOn("Users", "key");
    expect(entries(menu)).toEqual(["Inzoomen", "Openen in Verkenner", "Pad kopiëren", "Toevoegen aan opruimlijst"]);
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    await flush();
    expect(backend.copyPath).toHaveBeenCalledWith(1);
    expect(showToast).toHaveBeenCalledWith("Pad gekopieerd", 3000);
    expect(document.activeElement).toBe(mainButton("Users"));

    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    await user.click(screen.getByRole("menuitem", { name: "Openen in Verkenner" }));
    expect(backend.reveal).toHaveBeenCalledWith(1);

    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    await user.click(screen.getByRole("menuitem", { name: "Toevoegen aan opruimlijst" }));
    expect(screen.getByTestId("cleanup-badge")).toHaveTextContent("1");
    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    await user.click(screen.getByRole("menuitem", { name: "Uit opruimlijst halen" }));
    expect(screen.queryByTestId("cleanup-badge")).toBeNull();

    fireEvent.contextMenu(rowOf("Users"), { button: 2, clientX: 20, clientY: 20 });
    await user.click(screen.getByRole("menuitem", { name: "Inzoomen" }));
    await flush();
    expect(crumbNames()).toEqual(["C:", "Users"]);
  });

  it("offers a file no zoom, and Escape closes it without leaving the folder", async () => {
    const { user, menu } = await openOn("pagefile.sys", "pointer");
    expect(entries(menu)).toEqual(["Openen in Verkenner", "Pad kopiëren", "Toevoegen aan opruimlijst"]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    await flush();
    expect(rowNames()).toEqual(["Users", "Windows", "pagefile.sys"]);
  });
});

describe("a growth row", () => {
  const change = (id: number, name: string, status: Change["status"]): Change => ({ id, name, path: `Users/${name}`, size: 200, before: 100, status });

  it("leads to a contents row's actions, from its menu button and its context menu; a gone folder has none", async () => {
    const user = userEvent.setup();
    const acts = { onZoom: vi.fn(), onReveal: vi.fn(), onCopy: vi.fn(), onToggleBasket: vi.fn() };
    const actionsOf = vi.fn(() => acts);
    render(
      <GrowthList
        growth={{ grew: [change(5, "Videos", "grown")], shrank: [change(2, "Oud", "gone")] }}
        since="1 dec"
        rootName="C:\\"
        onFocus={vi.fn()}
        actionsOf={actionsOf}
      />,
    );
    const [grown, gone] = screen.getAllByTestId("growth-row");
    expect(within(gone.closest("li")!).queryByRole("button", { name: /^Acties voor/ })).toBeNull();
    expect(actionsOf).toHaveBeenCalledTimes(1);

    grown.focus();
    await user.keyboard("{ArrowRight}");
    expect(document.activeElement).toHaveAccessibleName("Acties voor Videos");
    await user.keyboard("{Enter}");
    expect(screen.getAllByRole("menuitem").map((m) => m.textContent)).toEqual([
      "Inzoomen",
      "Openen in Verkenner",
      "Pad kopiëren",
      "Toevoegen aan opruimlijst",
    ]);
    await user.keyboard("{End}{Enter}");
    expect(acts.onToggleBasket).toHaveBeenCalledTimes(1);

    grown.focus();
    await user.keyboard("{ContextMenu}");
    await user.keyboard("{Enter}");
    expect(acts.onZoom).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(grown);
  });
});
