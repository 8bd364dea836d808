import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useSettings } from "../hooks/useSettings";
import { formatBytes } from "../utils/format";
import { LanguageProvider, useT } from "../utils/i18n";
import type { Language, Platform } from "../utils/texts";
import { SettingsMenu } from "./SettingsMenu";

function Size() {
  const { language, units } = useT();
  return <output data-testid="size">{formatBytes(162_619_392, language, units)}</output>;
}

// The settings as the shell wires them: the stored choice goes to the provider every size reads.
function Harness({ platform }: { platform: Platform }) {
  const settings = useSettings();
  return (
    <LanguageProvider language={settings.language} platform={platform} unitChoice={settings.units}>
      <Size />
      <SettingsMenu settings={settings} onClose={() => {}} onUpdates={() => {}} />
    </LanguageProvider>
  );
}

const menu = () => screen.getByRole("dialog");

describe("the units setting", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["nl", "Eenheden", "decimaal (kB)", "binair (KiB)"],
    ["en", "Units", "decimal (kB)", "binary (KiB)"],
  ] as const)("on Linux in %s starts decimal and switches to binary, kept for the next start", (language: Language, label, decimal, binary) => {
    localStorage.setItem("app-language", language);
    const first = render(<Harness platform="linux" />);
    const group = within(menu()).getByRole("group", { name: label });
    expect(within(group).getByRole("button", { name: decimal })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByTestId("size")).toHaveTextContent("163 MB");

    fireEvent.click(within(group).getByRole("button", { name: binary }));
    expect(within(group).getByRole("button", { name: binary })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByTestId("size")).toHaveTextContent("155 MiB");
    expect(localStorage.getItem("app-size-units")).toBe("binary");
    first.unmount();

    render(<Harness platform="linux" />);
    expect(screen.getByTestId("size")).toHaveTextContent("155 MiB");
  });

  it("reads a stored value it does not know as decimal", () => {
    localStorage.setItem("app-size-units", '"octal"');
    render(<Harness platform="linux" />);
    expect(screen.getByTestId("size")).toHaveTextContent("163 MB");
  });

  it("is not offered on Windows, which writes Explorer's units whatever is stored", () => {
    localStorage.setItem("app-size-units", '"binary"');
    render(<Harness platform="windows" />);
    expect(within(menu()).queryByRole("group", { name: "Eenheden" })).toBeNull();
    expect(screen.getByTestId("size")).toHaveTextContent("155 MB");
  });
});
