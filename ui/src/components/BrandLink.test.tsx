import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Language } from "../utils/texts";
import { LanguageProvider } from "../utils/i18n";
import { BrandLink, MAKER_URL } from "./BrandLink";

describe("BrandLink", () => {
  it.each<[Language, string]>([
    ["nl", "Een product van Brakton • ©"],
    ["en", "A product by Brakton • ©"],
  ])("reads in %s", (language, line) => {
    const { container } = render(
      <LanguageProvider language={language}>
        <BrandLink />
      </LanguageProvider>,
    );
    expect(container.textContent).toBe(`${line} ${new Date().getFullYear()}`);
    expect(screen.getByRole("link", { name: "Brakton" })).toHaveAttribute("href", MAKER_URL);
  });
});
