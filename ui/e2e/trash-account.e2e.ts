// The trash line on the drive cards, the drive's account on the results screen (by mouse and by
// keyboard, both themes, 360 to 1,600 px wide) and the toast after a move that offers the trash.
import { describe, expect, it } from "vitest";
import { confirmMove, openPage, openResults, screenshot, servedPage, seriousViolations, settled } from "./helpers";

const env = servedPage();

describe("the trash and the drive's account", () => {
  it.each([
    ["light", 1200, 800],
    ["dark", 360, 740],
    ["light", 1600, 900],
  ] as const)("are shown in the %s theme at %i px", async (mode, width, height) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, {
      viewport: { width, height },
      storage: { "app-theme-mode": mode },
    });
    const tag = `${mode}-${width}`;
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await expect.poll(() => page.getByTestId("drive-trash").allInnerTexts()).toEqual(["1,8 GB in de prullenbak", "655 MB in de prullenbak"]);
    await settled(page);
    await screenshot(page, `trash-home-${tag}`);
    expect(await seriousViolations(page), "home").toEqual([]);

    await openResults(page);
    const line = page.getByTestId("drive-account");
    await expect.poll(() => line.innerText()).toMatch(/^Schijf: .* gebruikt, .* geteld$/);
    // The line is one stop of the keyboard: Enter opens the account, Escape closes it again.
    await line.focus();
    await page.keyboard.press("Enter");
    const panel = page.getByRole("region", { name: "Waar de gebruikte ruimte zit" });
    await panel.waitFor();
    const box = await panel.boundingBox();
    expect(box && box.x >= 0 && box.x + box.width <= width, "the account stays inside the window").toBe(true);
    await settled(page);
    await screenshot(page, `trash-account-${tag}`);
    expect(await seriousViolations(page), "account").toEqual([]);
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("drive-account");
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each([
    [1200, 800],
    [360, 740],
  ])("says in the toast after a move that the space stays, and offers the trash, at %i px", async (width, height) => {
    const { page, context, errors } = await openPage(env.browser, env.server.url, { viewport: { width, height } });
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await openResults(page);
    const row = page
      .getByRole("list", { name: "Inhoud" })
      .getByTestId("item-row")
      .filter({ has: page.getByText("Users", { exact: true }) });
    if (width < 640) {
      // A narrow row keeps its actions in its menu.
      await row.getByRole("button", { name: "Acties voor Users" }).click();
      await page.getByRole("menuitem", { name: "Toevoegen aan opruimlijst" }).click();
    } else {
      // The row's actions come up while it is pointed at.
      await row.hover();
      await row.getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    }
    await page.getByRole("button", { name: "Opruimlijst openen (1)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await expect.poll(() => drawer.getByTestId("trash-stays-note").innerText()).toBe("De ruimte komt pas vrij als je de prullenbak leegt.");
    const toast = await confirmMove(page, drawer, 1);
    await expect.poll(() => toast.innerText()).toMatch(/naar de prullenbak · de ruimte komt vrij als je de prullenbak leegt/);
    const open = toast.getByRole("button", { name: "Prullenbak openen" });
    await open.waitFor();
    await settled(page);
    const box = await open.boundingBox();
    expect(box && box.x >= 0 && box.x + box.width <= width, "the toast's second action stays inside the window").toBe(true);
    await screenshot(page, `trash-toast-${width}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});
