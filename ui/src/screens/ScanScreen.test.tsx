import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Drive, ScanProgress } from "../backend/types";
import { EMPTY_PROGRESS } from "../backend/types";
import { LanguageProvider } from "../utils/i18n";
import { ScanScreen, expectedBytes, progressShare } from "./ScanScreen";

const drive: Drive = { path: "C:\\", label: "Windows", total: 1000, free: 400, used: 600, reserved: 0, removable: false };

function renderScan(path: string, d: Drive | undefined, progress: ScanProgress = EMPTY_PROGRESS) {
  return render(
    <LanguageProvider language="nl">
      <ScanScreen phase={{ kind: "scanning", path, drive: d, progress }} onStop={() => {}} onMenu={() => {}} />
    </LanguageProvider>,
  );
}

describe("scan progress", () => {
  it.each([
    [drive, 300, 0.5],
    [drive, 900, 1],
    [{ ...drive, free: 1000, used: 0 }, 5, 1],
    [{ ...drive, free: 2000, used: 0 }, 0, 0],
    // The system's reserve is not space the scan will find.
    [{ ...drive, free: 300, used: 600, reserved: 100 }, 300, 0.5],
    [undefined, 500, 0],
  ] as const)("drive %o with %s bytes has share %s", (d, bytes, share) => {
    expect(progressShare(bytes, expectedBytes(d))).toBe(share);
  });
});

describe("ScanScreen", () => {
  it("before the first event shows the drive label, 0 B, 0 files and an empty current line", () => {
    renderScan("C:\\", drive);
    const disc = screen.getAllByRole("status")[0];
    expect(disc).toHaveTextContent("C:0 B0 bestanden");
    expect(screen.getByTestId("scan-current")).toHaveTextContent("");
    expect(screen.getByTestId("scan-current")).toHaveClass("h-5");
    expect(screen.getByTestId("scan-bar")).toBeInTheDocument();
    expect(screen.getByTestId("scan-progress-circle")).toBeInTheDocument();
    expect(screen.getByRole("main")).toHaveAttribute("aria-busy", "true");
  });

  it("a folder scan has no bar and no progress circle, and a long path is shortened in the middle", () => {
    const path = "C:\\Users\\Veltrin\\Documents\\Administratie";
    renderScan(path, undefined, { ...EMPTY_PROGRESS, current: path + "\\" + "x".repeat(80) });
    expect(screen.queryByTestId("scan-bar")).toBeNull();
    expect(screen.queryByTestId("scan-progress-circle")).toBeNull();
    expect(screen.getAllByRole("status")[0]).toHaveTextContent("C:\\User…inistratie0 B");
    const current = screen.getByTestId("scan-current");
    expect(Array.from(current.textContent ?? "")).toHaveLength(64);
    expect(current).toHaveAttribute("title", path + "\\" + "x".repeat(80));
  });

  it("shows the hidden characters of the scanned and the current path as marks, in the line and its tooltip", () => {
    renderScan("/srv/a\u202Eb", undefined, { ...EMPTY_PROGRESS, current: "/srv/a\u202Eb/new\nline" });
    expect(screen.getAllByRole("status")[0]).toHaveTextContent("/srv/a⟨U+202E⟩b0 B");
    const current = screen.getByTestId("scan-current");
    expect(current.textContent).toBe("/srv/a⟨U+202E⟩b/new\\nline");
    expect(current.querySelectorAll("[data-mark]")).toHaveLength(2);
    expect(current).toHaveAttribute("title", "/srv/a⟨U+202E⟩b/new\\nline");
  });
});
