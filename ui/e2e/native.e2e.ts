// The built page with a stand-in for the host's bridge object: the native backend is loaded on demand
// and every operation goes through the bridge.
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { screenshot, seriousViolations, settled, zoneForLocalHour, servedPage } from "./helpers";

const env = servedPage();

/** Installed before any page script: records every call in window.__calls. */
function fakeHost() {
  type Listener = (payload: unknown) => void;
  const w = window as unknown as Record<string, unknown>;
  const calls: string[] = [];
  const listeners: Record<string, Set<Listener>> = {};
  const emit = (event: string, payload: unknown) => listeners[event]?.forEach((cb) => cb(payload));
  let timer: ReturnType<typeof setInterval> | undefined;
  w.__calls = calls;
  w.tallyrootHost = {
    platform: "linux",
    invoke(command: string, args?: Record<string, unknown>) {
      calls.push(`${command} ${JSON.stringify(args ?? {})}`);
      if (command === "list_drives") {
        return Promise.resolve([
          { path: "/", label: "", total: 512 * 2 ** 30, free: 100 * 2 ** 30, used: 412 * 2 ** 30, reserved: 0, removable: false },
          { path: "/media/stick/", label: "STICK", total: 32 * 2 ** 30, free: 30 * 2 ** 30, used: 2 * 2 ** 30, reserved: 0, removable: true },
        ]);
      }
      if (command === "start_scan") {
        // The stick holds more entries than one scan can count.
        if ((args as { path?: string } | undefined)?.path === "/media/stick/") {
          setTimeout(() => emit("scan-error", "tooMany"), 100);
          return Promise.resolve(null);
        }
        let files = 0;
        timer = setInterval(() => {
          files += 100;
          emit("scan-progress", { files, dirs: 3, bytes: files * 4096, denied: 0, current: "/usr/share/doc" });
        }, 80);
        return Promise.resolve(null);
      }
      if (command === "cancel_scan") {
        clearInterval(timer);
        return Promise.resolve(null);
      }
      return Promise.reject("onbekend");
    },
    listen(event: string, cb: Listener) {
      (listeners[event] ??= new Set()).add(cb);
      calls.push(`listen ${event}`);
      return Promise.resolve(() => {
        listeners[event].delete(cb);
        calls.push(`unlisten ${event}`);
      });
    },
    pickFolder: () => Promise.resolve(null),
    openUrl(url: string) {
      calls.push(`openUrl ${url}`);
      return Promise.resolve();
    },
  };
}

async function open(): Promise<{ context: BrowserContext; page: Page }> {
  const context = await env.browser.newContext({ viewport: { width: 1200, height: 800 }, timezoneId: zoneForLocalHour(12), locale: "nl-NL" });
  await context.addInitScript(fakeHost);
  const page = await context.newPage();
  await page.goto(env.server.url);
  return { context, page };
}

const calls = (page: Page) => page.evaluate(() => (window as unknown as { __calls: string[] }).__calls.slice());

describe("with the host's bridge object", () => {
  it("loads the native backend on demand and lists the host's drives", async () => {
    const { context, page } = await open();
    const cards = page.getByRole("list", { name: "Kies een schijf" }).getByRole("button");
    // The two drives, the folder card and the saved-scan card.
    await expect.poll(() => cards.count()).toBe(4);
    expect(await cards.nth(0).textContent()).toContain("Lokale schijf (/)");
    expect(await cards.nth(1).textContent()).toContain("STICK (/media/stick)");
    expect(await page.getByText("Voorbeeld met voorbeeldgegevens").count()).toBe(0);
    const scripts = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name));
    expect(scripts.some((s) => /\/assets\/native-[^/]+\.js$/.test(s))).toBe(true);
    expect(await calls(page)).toContain("list_drives {}");
    await context.close();
  });

  it("subscribes before starting the scan, shows the bridge's progress, and Stop cancels and unsubscribes", async () => {
    const { context, page } = await open();
    await page.getByRole("list", { name: "Kies een schijf" }).getByRole("button").nth(2).waitFor();
    await page.getByRole("button", { name: "Scannen" }).click();
    await expect.poll(() => page.getByTestId("scan-current").textContent()).toBe("/usr/share/doc");
    expect(await page.locator('main[aria-busy="true"]').getByRole("status").textContent()).toMatch(/^\//);
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Stoppen" }).click();
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    const log = await calls(page);
    const start = log.indexOf('start_scan {"path":"/","apparent":false}');
    expect(start).toBeGreaterThan(-1);
    for (const e of ["scan-progress", "scan-done", "scan-error"]) {
      expect(log.indexOf(`listen ${e}`)).toBeLessThan(start);
      expect(log.indexOf(`unlisten ${e}`)).toBeGreaterThan(log.indexOf("cancel_scan {}"));
    }
    await context.close();
  });

  it("sends links that open a new window to the default browser instead", async () => {
    const { context, page } = await open();
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await page.getByRole("list", { name: "Kies een schijf" }).getByRole("button").nth(2).waitFor();
    let popups = 0;
    context.on("page", () => popups++);
    await page.getByRole("link", { name: "Brakton" }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.startsWith("openUrl"))).toEqual([
      "openUrl https://brakton.com/",
    ]);
    expect(popups).toBe(0);
    expect(page.url()).toBe(env.server.url);
    await context.close();
  });

  it("goes home with its own toast when the folder holds too many entries to count", async () => {
    const { context, page } = await open();
    const cards = page.getByRole("list", { name: "Kies een schijf" }).getByRole("button");
    // The drives have arrived: before them, the second card is the saved-scan card.
    await expect.poll(() => cards.count()).toBe(4);
    await cards.nth(1).click();
    await page.getByRole("button", { name: "Scannen" }).click();
    const toast = page.locator('.fixed[role="status"]');
    await expect.poll(() => toast.textContent()).toBe("Deze map bevat te veel items om te tellen.");
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
    await settled(page);
    await screenshot(page, "native-too-many");
    const log = await calls(page);
    expect(log).toContain('start_scan {"path":"/media/stick/","apparent":false}');
    for (const e of ["scan-progress", "scan-done", "scan-error"]) expect(log).toContain(`unlisten ${e}`);
    await context.close();
  });
});
