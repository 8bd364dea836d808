import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi, type Mock } from "vitest";
import { LanguageProvider } from "../utils/i18n";
import { ItemMenu, ItemMenuButton, useItemContextMenu, type ItemMenuActions } from "./ItemMenu";

const folder = { name: "Videos", isDir: true };

function actions(): { [K in keyof Required<ItemMenuActions>]: Mock<() => void> } {
  return { onZoom: vi.fn(), onReveal: vi.fn(), onCopy: vi.fn(), onRefresh: vi.fn(), onToggleBasket: vi.fn() };
}

function Context({ acts, isDir = true }: { acts: ItemMenuActions; isDir?: boolean }) {
  const ctx = useItemContextMenu();
  return (
    <>
      <button type="button" onContextMenu={ctx.onContextMenu} onKeyDown={ctx.onKeyDown}>
        row
      </button>
      {ctx.at && <ItemMenu item={{ name: "Videos", isDir }} at={ctx.at} onClose={ctx.close} {...acts} />}
    </>
  );
}

const items = () => screen.getAllByRole("menuitem").map((el) => el.textContent);

describe("the item menu under its button", () => {
  it("is worked with the arrows, Enter and Escape, and gives the focus back to its button", async () => {
    const user = userEvent.setup();
    const acts = actions();
    render(
      <ItemMenuButton item={folder} {...acts}>
        …
      </ItemMenuButton>,
    );
    const button = screen.getByRole("button", { name: "Acties voor Videos" });
    await user.click(button);
    const menu = screen.getByRole("menu", { name: "Acties voor Videos" });
    expect(button).toHaveAttribute("aria-expanded", "true");
    expect(items()).toEqual(["Inzoomen", "Openen in Verkenner", "Pad kopiëren", "Bijwerken", "Toevoegen aan opruimlijst"]);
    expect(document.activeElement).toHaveTextContent("Inzoomen");
    await user.keyboard("{ArrowUp}");
    expect(document.activeElement).toHaveTextContent("Toevoegen aan opruimlijst");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(document.activeElement).toHaveTextContent("Pad kopiëren");
    await user.keyboard("{Escape}");
    expect(menu).not.toBeInTheDocument();
    expect(document.activeElement).toBe(button);
    expect(acts.onCopy).not.toHaveBeenCalled();

    // Enter runs the focused action once; the focus is back on the button when it runs.
    let focusedWhenRun: Element | null = null;
    acts.onCopy.mockImplementation(() => (focusedWhenRun = document.activeElement));
    await user.keyboard("{Enter}");
    await user.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    expect(acts.onCopy).toHaveBeenCalledTimes(1);
    expect(focusedWhenRun).toBe(button);
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(acts.onZoom).not.toHaveBeenCalled();
  });

  it("offers only the actions given, a file no zoom nor refresh, and a protected item's basket entry disabled", async () => {
    const user = userEvent.setup();
    const onToggleBasket = vi.fn();
    const onRefresh = vi.fn();
    const { rerender } = render(
      <ItemMenuButton item={{ name: "a.iso", isDir: false }} onZoom={vi.fn()} onCopy={vi.fn()} onRefresh={vi.fn()} onToggleBasket={onToggleBasket} isProtected>
        …
      </ItemMenuButton>,
    );
    await user.click(screen.getByRole("button"));
    expect(items()).toEqual(["Pad kopiëren", "Beschermd door Windows"]);
    const locked = screen.getByRole("menuitem", { name: "Beschermd door Windows" });
    expect(locked).toHaveAttribute("aria-disabled", "true");
    await user.click(locked);
    expect(onToggleBasket).not.toHaveBeenCalled();
    expect(screen.getByRole("menu")).toBeInTheDocument();
    await user.keyboard("{Escape}");

    rerender(
      <LanguageProvider language="en" platform="linux">
        <ItemMenuButton item={folder} onToggleBasket={onToggleBasket} onReveal={vi.fn()} onRefresh={onRefresh} inBasket>
          …
        </ItemMenuButton>
      </LanguageProvider>,
    );
    await user.click(screen.getByRole("button", { name: "Actions for Videos" }));
    expect(items()).toEqual(["Show in file manager", "Refresh", "Remove from cleanup list"]);
    await user.click(screen.getByRole("menuitem", { name: "Refresh" }));
    expect(onRefresh).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole("button", { name: "Actions for Videos" }));
    await user.click(screen.getByRole("menuitem", { name: "Remove from cleanup list" }));
    expect(onToggleBasket).toHaveBeenCalledTimes(1);
  });

  it("closes on a press elsewhere and on Tab, running nothing", async () => {
    const user = userEvent.setup();
    const acts = actions();
    render(
      <>
        <ItemMenuButton item={folder} {...acts}>
          …
        </ItemMenuButton>
        <p>elsewhere</p>
      </>,
    );
    await user.click(screen.getByRole("button"));
    await user.click(screen.getByText("elsewhere"));
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button"));
    await user.keyboard("{Tab}");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(document.activeElement).toBe(screen.getByRole("button"));
    expect(Object.values(acts).every((f) => f.mock.calls.length === 0)).toBe(true);
  });
});

describe("the item menu as a context menu", () => {
  it.each([
    ["the context-menu key", "{ContextMenu}"],
    ["Shift+F10", "{Shift>}{F10}{/Shift}"],
  ])("opens from %s and gives the focus back to the element", async (_, keys) => {
    const user = userEvent.setup();
    const acts = actions();
    render(<Context acts={acts} />);
    const row = screen.getByRole("button", { name: "row" });
    row.focus();
    await user.keyboard(keys);
    expect(screen.getByRole("menu", { name: "Acties voor Videos" })).toBeInTheDocument();
    await user.keyboard("{Enter}");
    expect(acts.onZoom).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(row);
  });

  it("opens at the pointer on a right click, inside the window", () => {
    render(<Context acts={actions()} />);
    const row = screen.getByRole("button", { name: "row" });
    act(() => {
      fireEvent.contextMenu(row, { button: 2, clientX: 40, clientY: 30 });
    });
    const menu = screen.getByRole("menu");
    expect(menu.style.left).toBe("40px");
    expect(menu.style.top).toBe("30px");
  });
});
