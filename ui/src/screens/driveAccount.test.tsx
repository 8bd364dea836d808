// The drive's account on the results screen, the trash line on the drive cards, and what the
// cleanup says about the trash before and after a move.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DriveAccount, TrashResult } from "../backend/types";
import { createDemoBackend } from "../backend/demo";
import { LanguageProvider } from "../utils/i18n";
import type { Language, Platform } from "../utils/texts";
import { flush } from "../../test/flush";
import { DriveAccountLine } from "./DriveAccountLine";
import { HomeScreen } from "./HomeScreen";
import { fakeBackend, mount, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

// Linux shows decimal units; the account is a Linux one.
const MB = 1000 ** 2;
const account = (over: Partial<DriveAccount> = {}): DriveAccount => ({
  used: 900 * MB,
  counted: 600 * MB,
  measure: "disk",
  denied: 0,
  mounts: [],
  trash: 200 * MB,
  trashCounted: 0,
  trashComplete: true,
  rest: 100 * MB,
  clamped: false,
  ...over,
});

function renderLine(a: DriveAccount | null, language: Language = "en", platform: Platform = "linux", onOpenTrash = vi.fn()) {
  render(
    <LanguageProvider language={language} platform={platform}>
      <DriveAccountLine account={a} onOpenTrash={onOpenTrash} />
    </LanguageProvider>,
  );
  return onOpenTrash;
}
const line = () => screen.getByTestId("drive-account");
const panel = () => screen.getByRole("region", { name: /Where the used space is|Waar de gebruikte ruimte zit/ });
const partOf = (label: string) => within(panel()).getByText(label).parentElement!.querySelector("dd")!.textContent;

describe("the drive's account", () => {
  it("shows nothing for a scan that is no drive's root", () => {
    renderLine(null);
    expect(screen.queryByTestId("drive-account")).toBeNull();
  });

  it("opens from its line into parts that add up to the used space, and closes with Escape", () => {
    const open = renderLine(account({ denied: 4, mounts: [{ path: "/home/u/usb", used: 50 * MB }] }));
    expect(line()).toHaveAttribute("aria-expanded", "false");
    expect(line()).toHaveTextContent("Drive: 900 MB used, 600 MB counted");
    fireEvent.click(line());
    expect(line()).toHaveAttribute("aria-expanded", "true");
    expect(partOf("Counted by the scan")).toBe("600 MB");
    expect(partOf("In the Trash")).toBe("200 MB");
    expect(partOf("The rest")).toBe("100 MB");
    expect(partOf("Used on the drive (df)")).toBe("900 MB");
    expect(within(panel()).getByText(/could not be read: 4\..*Scan as root/)).toBeInTheDocument();
    // The other file system is listed with its own space, apart from the sum.
    expect(within(panel()).getByText("/home/u/usb").closest("li")).toHaveTextContent("50.0 MB");
    fireEvent.click(within(panel()).getByRole("button", { name: "Open the Trash" }));
    expect(open).toHaveBeenCalledOnce();
    fireEvent.keyDown(panel(), { key: "Escape" });
    expect(screen.queryByRole("region")).toBeNull();
    expect(line()).toHaveFocus();
  });

  it.each<[string, Partial<DriveAccount>, RegExp, Language, Platform]>([
    ["a trash already in the scan counts only what lies outside it", { trashCounted: 150 * MB }, /150 MB of it was already in the scan/, "en", "linux"],
    ["a rest below zero is set to 0 and said so", { rest: 0, clamped: true }, /hard links or compression/, "en", "linux"],
    ["an apparent-size scan says its parts need disk usage", { measure: "apparent" }, /file lengths, not disk usage/, "en", "linux"],
    ["a trash too large to measure in time is a lower bound", { trashComplete: false }, /In the Recycle Bin \(at least\)/, "en", "windows"],
    ["Dutch", { denied: 1 }, /Onleesbare mappen: 1\..*Scan als root/, "nl", "linux"],
  ])("%s", (_, over, text, language, platform) => {
    renderLine(account(over), language, platform);
    fireEvent.click(line());
    expect(panel()).toHaveTextContent(text);
  });

  it("is asked for the scan on the results screen", async () => {
    const fb = fakeBackend();
    const driveAccount = vi.fn(async () => account());
    fb.backend.driveAccount = driveAccount;
    mount(fb.backend);
    await flush();
    expect(driveAccount).toHaveBeenCalledWith(4);
    expect(line()).toHaveTextContent("Schijf: 858 MB gebruikt, 572 MB geteld");
  });

  it("says so when the trash cannot be opened", async () => {
    const fb = fakeBackend();
    fb.backend.driveAccount = async () => account();
    fb.backend.openTrash = vi.fn(async () => Promise.reject(new Error("no file manager")));
    const { showToast } = mount(fb.backend);
    await flush();
    fireEvent.click(line());
    fireEvent.click(within(panel()).getByRole("button", { name: "Prullenbak openen" }));
    await flush();
    expect(showToast).toHaveBeenLastCalledWith("De prullenbak kon niet worden geopend", 5000);
  });
});

describe("the trash on the drive cards", () => {
  it("shows each drive's trash, at least where it was too large to measure, and nothing for an empty one", async () => {
    const demo = createDemoBackend();
    demo.trashUsage = async () => [
      { path: "C:\\", bytes: 1.8 * 1024 ** 3, complete: true },
      { path: "D:\\", bytes: 3 * 1024 ** 2, complete: false },
      { path: "E:\\", bytes: 0, complete: true },
    ];
    render(
      <LanguageProvider language="en">
        <HomeScreen backend={demo} onScan={() => {}} onMenu={() => {}} />
      </LanguageProvider>,
    );
    await act(async () => {});
    await flush();
    const lines = screen.getAllByTestId("drive-trash").map((l) => l.textContent);
    expect(lines).toEqual(["1.8 GB in the Recycle Bin", "at least 3.0 MB in the Recycle Bin"]);
  });
});

describe("the cleanup and the trash", () => {
  it("says before the move that the space stays, and after it offers the trash beside undo", async () => {
    const fb = fakeBackend();
    const plain = fb.backend.trash;
    fb.backend.trash = vi.fn(async (ids: number[], scanId: number): Promise<TrashResult> => ({ ...(await plain(ids, scanId)), staysOnDisk: true }));
    const openTrash = vi.fn(async () => {});
    fb.backend.openTrash = openTrash;
    const driveAccount = vi.fn(async () => account());
    fb.backend.driveAccount = driveAccount;
    const { showToast } = mount(fb.backend);
    await flush();
    const row = screen.getByText("pagefile.sys", { selector: ".truncate" }).closest("[data-testid=item-row]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Toevoegen aan opruimlijst" }));
    fireEvent.click(screen.getByRole("button", { name: "Opruimlijst openen (1)" }));
    expect(screen.getByTestId("trash-stays-note")).toHaveTextContent("De ruimte komt pas vrij als je de prullenbak leegt.");
    const confirm = () => within(screen.getByRole("complementary", { name: "Opruimlijst" })).getByRole("button", { name: /Naar prullenbak|Zeker weten/ });
    fireEvent.click(confirm());
    fireEvent.click(confirm());
    await flush();
    expect(showToast).toHaveBeenLastCalledWith(
      expect.stringMatching(/naar de prullenbak · de ruimte komt vrij als je de prullenbak leegt$/),
      8000,
      expect.objectContaining({ label: "Ongedaan maken" }),
      expect.objectContaining({ label: "Prullenbak openen" }),
    );
    // The account is asked again for the tree the move changed.
    expect(driveAccount.mock.calls.length).toBeGreaterThan(1);
    const extra = showToast.mock.lastCall![3] as { onClick: () => void };
    extra.onClick();
    expect(openTrash).toHaveBeenCalledOnce();
  });
});
