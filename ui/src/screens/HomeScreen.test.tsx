import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Backend, Drive } from "../backend/types";
import { createDemoBackend } from "../backend/demo";
import { LanguageProvider } from "../utils/i18n";
import { HomeScreen } from "./HomeScreen";
import { usageColor } from "./UsageRing";
import { DriveCard, driveUsage } from "./DriveCard";

const GB = 1024 ** 3;
const drive = (path: string, label: string, total: number, free: number, removable = false, reserved = 0): Drive => ({
  path,
  label,
  total,
  free,
  used: Math.max(0, total - free - reserved),
  reserved,
  removable,
});

function backendWith(overrides: Partial<Backend>): Backend {
  return { ...createDemoBackend(), ...overrides };
}

async function renderHome(backend: Backend, language: "nl" | "en" = "nl") {
  const onScan = vi.fn();
  render(
    <LanguageProvider language={language}>
      <HomeScreen backend={backend} onScan={onScan} onMenu={() => {}} />
    </LanguageProvider>,
  );
  await act(async () => {});
  return onScan;
}

const cards = () => within(screen.getByRole("list", { name: /Kies een schijf|Choose a drive/ })).getAllByRole("button");

describe("drive usage", () => {
  it.each([
    [0.95, "#ff2056"],
    [0.9, "#fe9a00"],
    [0.8, "#fe9a00"],
    [0.75, "#615fff"],
    [0, "#615fff"],
  ])("share %s is drawn in %s", (share, colour) => expect(usageColor(share)).toBe(colour));

  it.each([
    [drive("C:\\", "", 100, 40), 0.6],
    [drive("C:\\", "", 0, 0), 0],
    [drive("C:\\", "", 100, 150), 0],
    // df's Use%: the reserve counts neither as used nor as free.
    [drive("/", "", 105, 20, false, 5), 0.8],
    [drive("/", "", 100, 0, false, 5), 1],
  ])("%o is %s used", (d, share) => expect(driveUsage(d).share).toBe(share));
});

describe("drive card figures", () => {
  // This machine's root as df -B1 reads it: Size, Avail, and 12.9 GB of root's reserve.
  const root = drive("/", "", 252_000_000_000, 73_500_000_000, false, 12_900_000_000);

  function renderCard(d: Drive, language: "nl" | "en", platform: "linux" | "windows", unitChoice: "decimal" | "binary" = "decimal") {
    return render(
      <LanguageProvider language={language} platform={platform} unitChoice={unitChoice}>
        <DriveCard drive={d} selected={false} onSelect={() => {}} onScan={() => {}} />
      </LanguageProvider>,
    ).container;
  }

  it.each([
    ["en", "decimal", "252 GB", "of 252 GB", "12.9 GB reserved for the system"],
    ["nl", "decimal", "252 GB", "van 252 GB", "12,9 GB gereserveerd voor het systeem"],
    ["en", "binary", "235 GiB", "of 235 GiB", "12.0 GiB reserved for the system"],
  ] as const)("in %s with %s units names the capacity and the reserve", (language, units, capacity, of, reserved) => {
    const card = renderCard(root, language, "linux", units);
    expect(card).toHaveTextContent(capacity);
    expect(card).toHaveTextContent(of);
    expect(screen.getByTestId("drive-reserved")).toHaveTextContent(reserved);
  });

  it("names no reserve where there is none, and keeps Explorer's units on Windows", () => {
    const card = renderCard(drive("C:\\", "", 100 * GB, 40 * GB), "nl", "windows", "decimal");
    expect(card).toHaveTextContent("van 100 GB");
    expect(screen.queryByTestId("drive-reserved")).toBeNull();
  });
});

describe("HomeScreen", () => {
  it("names unlabelled drives by kind and letter, and double click scans that card's drive", async () => {
    const drives = [drive("C:\\", "Windows", 100 * GB, 40 * GB), drive("D:\\", "", 10 * GB, 1 * GB), drive("E:\\", "", 8 * GB, 8 * GB, true)];
    const onScan = await renderHome(backendWith({ listDrives: async () => drives }));
    const [c, d, e] = cards();
    expect(c).toHaveTextContent("Windows (C:)");
    expect(d).toHaveTextContent("Lokale schijf (D:)");
    expect(e).toHaveTextContent("USB-stick (E:)");
    expect(c).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(e);
    fireEvent.doubleClick(e);
    expect(onScan).toHaveBeenCalledWith("E:\\", drives[2]);
    fireEvent.click(screen.getByRole("button", { name: "Scannen" }));
    expect(onScan).toHaveBeenLastCalledWith("E:\\", drives[2]);
  });

  it("shows the hidden characters of a label and a mount point as marks, and scans the real path", async () => {
    const odd = drive("/media/usb\tstick", "My\nDisk", 8 * GB, 4 * GB, true);
    const onScan = await renderHome(backendWith({ listDrives: async () => [odd] }));
    const [card] = cards();
    expect(card).toHaveTextContent("My\\nDisk (/media/usb\\tstick)");
    expect([...card.querySelectorAll("[data-mark]")].map((m) => m.textContent)).toEqual(["\\n", "\\t"]);
    fireEvent.doubleClick(card);
    expect(onScan).toHaveBeenCalledWith("/media/usb\tstick", odd);
  });

  it("double clicking a card that is not selected scans that card, not the selected one", async () => {
    const drives = [drive("C:\\", "A", 10, 5), drive("D:\\", "B", 10, 5)];
    const onScan = await renderHome(backendWith({ listDrives: async () => drives }));
    fireEvent.doubleClick(cards()[1]);
    expect(onScan).toHaveBeenCalledTimes(1);
    expect(onScan).toHaveBeenCalledWith("D:\\", drives[1]);
  });

  it("with a failing drive list shows the notice, and Scan opens the folder dialog; cancelling does nothing", async () => {
    const pickFolder = vi.fn(async () => null as string | null);
    const onScan = await renderHome(
      backendWith({
        listDrives: async () => {
          throw new Error("onbekend");
        },
        pickFolder,
      }),
      "en",
    );
    expect(screen.getByText("No drives found. Choose a folder to scan.")).toBeInTheDocument();
    expect(cards()).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Scan" })));
    expect(pickFolder).toHaveBeenCalledTimes(1);
    expect(onScan).not.toHaveBeenCalled();
    pickFolder.mockResolvedValueOnce("/srv/data");
    await act(async () => fireEvent.click(cards()[0]));
    expect(onScan).toHaveBeenCalledWith("/srv/data");
  });
});
