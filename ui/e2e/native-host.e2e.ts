// The whole program in a browser: `tallyroot --serve` on a fixture tree, driven in Chromium through the
// built-in page and the served bridge. Trash lives under a temporary XDG_DATA_HOME.
import {
  existsSync,
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { request } from "node:http";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Browser, Locator, Page } from "playwright-core";
import { fileHashes, program, startServe } from "./program";
import { confirmMove, openPage, screenshot, settled } from "./helpers";
import { nativeSuite } from "./nativeSuite";
import { formatBytes } from "../src/utils/format";

// Sizes under 1 KiB, so the page shows them to the byte.
const FIXTURE: Record<string, number> = {
  "media/film.mkv": 700,
  "media/song.mp3": 200,
  "docs/report.pdf": 300,
  "docs/notes/todo.txt": 100,
  "big.bin": 600,
};

/** What a scan counts for `path`, as du does: its own size and all below it, by length or in blocks. */
function duTotal(path: string, onDisk = false): number {
  const st = lstatSync(path);
  let sum = onDisk ? st.blocks * 512 : st.size;
  if (st.isDirectory()) for (const name of readdirSync(path)) sum += duTotal(join(path, name), onDisk);
  return sum;
}
/** A folder's row as the page writes its size (the folders' own sizes count with the files). */
const shown = (path: string) => formatBytes(duTotal(path), "nl", "decimal");

/** One raw HTTP request, so the Host header can be anything. */
function raw(method: string, path: string, headers: Record<string, string>, body?: string) {
  return new Promise<{ status: number; body: string }>((ok, fail) => {
    const req = request({ host: "127.0.0.1", port: Number(address.port), method, path, headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (text += c));
      res.on("end", () => ok({ status: res.statusCode ?? 0, body: text }));
    });
    req.on("error", fail);
    req.end(body);
  });
}

const env = nativeSuite("e2e", {
  prepare(work) {
    for (const [path, size] of Object.entries(FIXTURE)) {
      mkdirSync(join(work, "fixture", path, ".."), { recursive: true });
      writeFileSync(join(work, "fixture", path), Buffer.alloc(size, path));
    }
  },
});
let work: string;
let tree: string;
let data: string;
let address: URL;
let browser: Browser;
beforeAll(() => {
  ({ work, data, address, browser } = env);
  tree = join(work, "fixture");
});

const region = (page: Page) => page.getByRole("region", { name: "Resultaat" });
const list = (page: Page) => page.getByRole("list", { name: /^(Inhoud|Grootste bestanden)$/ });
const row = (page: Page, name: string): Locator =>
  list(page).getByTestId("item-row").filter({ has: page.getByText(name, { exact: true }) });
const crumbs = (page: Page) =>
  page.getByRole("navigation", { name: "Kruimelpad" }).getByRole("listitem").allInnerTexts();
const rootView = (page: Page) =>
  page.evaluate(() => window.tallyrootHost!.invoke("get_view", { id: 0, depth: 1, minRatio: 0 })) as Promise<{
    size: number;
    files: number;
  }>;

/**
 * Run in the page before the bridge script: every "scan-done" reports 0 ms, as a small folder's scan
 * does, so two results of one folder differ in nothing but their scanId.
 */
function sameScanTimes() {
  const define = Object.defineProperty;
  Object.defineProperty = function (target: object, key: PropertyKey, desc: PropertyDescriptor) {
    if (target === window && key === "tallyrootHost" && desc.value) {
      const host = desc.value as NonNullable<Window["tallyrootHost"]>;
      const listen: typeof host.listen = (event, cb) =>
        host.listen(event, event === "scan-done" ? (p) => cb({ ...(p as object), elapsedMs: 0 }) : cb);
      desc = { ...desc, value: Object.freeze({ ...host, listen }) };
    }
    return define(target, key, desc);
  } as typeof Object.defineProperty;
}

describe.skipIf(!program)("tallyroot --serve", () => {
  it("refuses bridge requests without the token, with a wrong one or from a foreign host", async () => {
    const before = fileHashes(tree);
    const token = address.searchParams.get("token")!;
    const host = address.host;
    const body = JSON.stringify({ command: "start_scan", args: { path: tree } });
    const trash = JSON.stringify({ command: "trash_items", args: { ids: [0, 1, 2, 3] } });
    const refused = [
      await raw("POST", "/bridge/invoke", { Host: host, "Content-Type": "application/json" }, body),
      await raw("POST", "/bridge/invoke", { Host: host, "X-Tallyroot-Token": "0".repeat(64) }, body),
      await raw("POST", "/bridge/invoke", { Host: "evil.example", "X-Tallyroot-Token": token }, trash),
      await raw("GET", "/", { Host: host }),
      await raw("GET", `/?token=${token}`, { Host: `evil.example:${address.port}` }),
      await raw("GET", "/host-bridge.js", { Host: host }),
      await raw("GET", "/bridge/events?token=nope", { Host: host }),
    ];
    for (const r of refused) {
      expect(r.status).toBe(403);
      expect(r.body).not.toContain(token);
    }
    // Nothing ran: no scan started, so there is no tree to read.
    const view = await raw("POST", "/bridge/invoke", { Host: host, "X-Tallyroot-Token": token },
      JSON.stringify({ command: "get_view", args: { id: 0, depth: 1, minRatio: 0 } }));
    expect(JSON.parse(view.body)).toEqual({ ok: false, error: "onbekend" });
    const big = await raw("POST", "/bridge/invoke", { Host: host, "X-Tallyroot-Token": token }, "x".repeat(2 << 20));
    expect(big.status).toBe(413);
    expect(fileHashes(tree)).toEqual(before);
  });

  it("sends the commands asked in one task as one request, and answers each on its own", async () => {
    const { page, context } = await openPage(browser, address.href);
    await page.waitForFunction(() => window.tallyrootHost !== undefined);
    const got = await page.evaluate(async () => {
      // The requests that carry any of the commands below (the page asks things of its own).
      const carried: number[] = [];
      const original = window.fetch;
      window.fetch = (input, init) => {
        const body = typeof init?.body === "string" ? init.body : "";
        if (body.includes("no_such_command")) carried.push((JSON.parse(body) as unknown[]).length);
        return original(input, init);
      };
      const host = window.tallyrootHost!;
      const settled = await Promise.allSettled([
        host.invoke("list_drives"),
        host.invoke("no_such_command"),
        host.invoke("get_view", { id: 0, depth: 1, minRatio: 0 }),
        host.invoke("list_drives"),
      ]);
      window.fetch = original;
      return { requests: carried, settled: settled.map((s) => (s.status === "fulfilled" ? Array.isArray(s.value) : s.reason)) };
    });
    expect(got.requests).toEqual([4]);
    expect(got.settled[0]).toBe(true);
    expect(got.settled[1]).toMatch(/no_such_command/);
    expect(typeof got.settled[2]).toBe("string");
    expect(got.settled[3]).toBe(true);
    await context.close();
  });

  it("scans a picked folder, zooms, trashes from the basket and undoes it byte for byte", async () => {
    const before = fileHashes(tree);
    // The fixture's figures are the files' lengths: the apparent size.
    const { page, context, errors } = await openPage(browser, address.href, {
      storage: { "app-size-measure": "apparent" },
    });
    expect(await page.evaluate(() => window.tallyrootHost?.platform)).toBe("linux");

    // Home: the drives come from the program, "/" among them.
    const drives = page.getByRole("list", { name: "Kies een schijf" });
    await drives.getByText("(/)", { exact: false }).first().waitFor();
    await screenshot(page, "native-home");

    // The folder dialog of this mode asks for a path in the page; cancelled, it starts nothing.
    const dialog = page.getByRole("dialog", { name: "Map kiezen" });
    await page.getByRole("button", { name: /Map kiezen/ }).click();
    await dialog.getByRole("button", { name: "Annuleren" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByRole("button", { name: /Map kiezen/ }).click();
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await settled(page);
    expect(await region(page).count()).toBe(0);
    await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();

    await page.getByRole("button", { name: /Map kiezen/ }).click();
    await dialog.waitFor();
    await dialog.getByLabel(/Volledig pad/).fill("");
    await dialog.getByRole("button", { name: "Kiezen" }).click();
    await dialog.getByRole("alert").getByText(/met \/ begint/).waitFor();
    await dialog.getByLabel(/Volledig pad/).fill(tree + "/");
    await screenshot(page, "native-folder-dialog");
    await dialog.getByRole("button", { name: "Kiezen" }).click();

    await region(page).waitFor({ timeout: 15_000 });
    const total = duTotal(tree);
    const docs = duTotal(join(tree, "docs"));
    expect(await rootView(page)).toMatchObject({ size: total, files: Object.keys(FIXTURE).length });
    await expect.poll(() => row(page, "media").innerText()).toContain(shown(join(tree, "media")));
    await expect.poll(() => row(page, "big.bin").innerText()).toContain("600 B");
    await expect.poll(() => row(page, "docs").innerText()).toContain(shown(join(tree, "docs")));
    await page.mouse.move(5, 790);
    await settled(page);
    await screenshot(page, "native-results");

    // Zoom in by row and out again.
    await page.getByRole("button", { name: "Inzoomen op docs" }).click();
    await expect.poll(async () => (await crumbs(page)).at(-1)).toBe("docs");
    await row(page, "report.pdf").waitFor();
    await page.keyboard.press("Backspace");
    await expect.poll(async () => (await crumbs(page)).length).toBe(1);

    // A folder and a file into the basket, then to the trash.
    for (const name of ["docs", "big.bin"]) {
      await row(page, name).hover();
      await row(page, name).getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    }
    await page.getByRole("button", { name: "Opruimlijst openen (2)" }).click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    const toast = await confirmMove(page, drawer, 2);
    await expect.poll(() => toast.innerText()).toContain("naar de prullenbak");

    // Really in the temporary trash, gone from the disk and from the tree.
    const trash = join(data, "Trash");
    expect(readdirSync(join(trash, "files")).sort()).toEqual(["big.bin", "docs"]);
    expect(readFileSync(join(trash, "info", "docs.trashinfo"), "utf8")).toContain(`Path=${tree}/docs`);
    expect(existsSync(join(tree, "docs"))).toBe(false);
    expect(existsSync(join(tree, "big.bin"))).toBe(false);
    await expect.poll(() => row(page, "docs").count()).toBe(0);
    expect(await row(page, "big.bin").count()).toBe(0);
    expect(await rootView(page)).toMatchObject({ size: total - docs - 600, files: 2 });

    // Undo: every file back, byte for byte, and the totals as before.
    await toast.getByRole("button", { name: "Ongedaan maken" }).click();
    await expect.poll(() => toast.innerText()).toContain("2 items teruggezet");
    expect(fileHashes(tree)).toEqual(before);
    expect(readdirSync(join(trash, "files"))).toEqual([]);
    await row(page, "docs").waitFor();
    await row(page, "big.bin").waitFor();
    expect(await rootView(page)).toMatchObject({ size: total, files: Object.keys(FIXTURE).length });

    // On disk: the same folder scanned again, every file and folder its allocated blocks.
    await page.getByRole("button", { name: "Menu openen" }).click();
    const menu = page.getByRole("dialog", { name: "Menu" });
    await menu.getByRole("button", { name: "Op schijf" }).click();
    await page.keyboard.press("Escape");
    const blocks = duTotal(tree, true);
    await expect.poll(async () => (await rootView(page)).size, { timeout: 15_000 }).toBe(blocks);
    await settled(page);
    await expect.poll(() => page.getByTestId("center-label").last().innerText()).toContain("op schijf");
    expect(await region(page).count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("browses folders in its dialog, by pointer and by keyboard, in the page's language", async () => {
    const base = join(work, "browse");
    mkdirSync(join(base, "alpha", "deep"), { recursive: true });
    mkdirSync(join(base, "Beta"));
    writeFileSync(join(base, "file.txt"), "x");
    symlinkSync(join(base, "alpha"), join(base, "to-alpha"));
    // A name that is not valid UTF-8, with a file inside to scan.
    const odd = Buffer.concat([Buffer.from(base + "/caf"), Buffer.from([0xe9])]);
    mkdirSync(odd);
    writeFileSync(Buffer.concat([odd, Buffer.from("/inside.bin")]), Buffer.alloc(321));

    // Sizes as the files' lengths, the apparent size.
    const { page, context, errors } = await openPage(browser, address.href, {
      storage: { "app-language": '"en"', "app-size-measure": "apparent" },
    });
    const dialog = page.getByRole("dialog", { name: "Choose a folder" });
    await page.getByRole("button", { name: /Choose folder/ }).click();
    await dialog.waitFor();
    const input = dialog.getByLabel(/Full path/);
    const entries = dialog.getByRole("list", { name: "Folders in this folder" }).getByRole("button");
    const names = async () => (await entries.allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim());
    // Opens on "/", listing its folders; typing lists the typed folder.
    expect(await input.inputValue()).toBe("/");
    await expect.poll(names).toContain("tmp");
    await input.fill(base);
    await expect.poll(names).toEqual([
      "alpha",
      "Beta",
      "caf\uFFFD name with characters that cannot be shown",
      "to-alpha ↪ link",
    ]);
    await screenshot(page, "native-folder-browse");

    // Into a folder by pointer, then by keyboard; Backspace and the up button go back.
    await entries.filter({ hasText: "alpha" }).first().click();
    await expect.poll(() => input.inputValue()).toBe(join(base, "alpha"));
    await expect.poll(names).toEqual(["deep"]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("deep");
    await page.keyboard.press("Enter");
    await dialog.getByText("No folders in this folder.").waitFor();
    await input.focus();
    await page.keyboard.press("ArrowDown"); // nothing to go to: focus stays
    await dialog.getByRole("button", { name: "Up one folder" }).click();
    await expect.poll(names).toEqual(["deep"]);
    await page.keyboard.press("Backspace");
    await expect.poll(() => input.inputValue()).toBe(base);
    await expect.poll(names).toHaveLength(4);
    // A focused entry shows its focus ring.
    await input.focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    const focused = dialog.locator("li button:focus");
    expect(await focused.innerText()).toContain("caf");
    expect(await focused.evaluate((e) => getComputedStyle(e).outlineStyle)).toBe("solid");

    // A folder that does not exist says so; the odd name is entered and chosen through its shown form.
    await input.fill(join(base, "nothing"));
    await dialog.getByRole("alert").getByText("This folder does not exist.").waitFor();
    await input.fill(base);
    await expect.poll(names).toHaveLength(4);
    await entries.filter({ hasText: "caf" }).click();
    await dialog.getByText("No folders in this folder.").waitFor();
    await dialog.getByRole("button", { name: "Choose" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(async () => (await rootView(page)).size, { timeout: 15_000 }).toBe(321 + lstatSync(odd).size);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("started on a folder, scans it at once, and only on the page's first ask", async () => {
    const started = await startServe(data, [tree + "/"]);
    try {
      const url = started.address.href;
      const { page, context, errors } = await openPage(browser, url, { storage: { "app-size-measure": "apparent" } });
      await region(page).waitFor({ timeout: 15_000 });
      await expect.poll(() => row(page, "media").innerText()).toContain(shown(join(tree, "media")));
      expect(await crumbs(page)).toEqual([tree]);
      // A reload starts at home: the folder was for the first page only.
      await page.reload();
      await page.getByRole("heading", { name: "Kies een schijf" }).waitFor();
      expect(await page.evaluate(() => window.tallyrootHost!.invoke("get_start_folder"))).toBeNull();
      expect(errors).toEqual([]);
      await context.close();
    } finally {
      await started.stop();
    }
  });

  it("a rescan that finishes at once never moves what the user did not see", async () => {
    const folder = join(work, "rescan");
    const write = (files: Record<string, number>) => {
      for (const [path, size] of Object.entries(files)) {
        mkdirSync(join(folder, path, ".."), { recursive: true });
        writeFileSync(join(folder, path), Buffer.alloc(size, path));
      }
    };
    write({ "small-a.bin": 10, "small-b.bin": 20, "small-c.bin": 30, "mid/x.bin": 40, "mid/y.bin": 45, "z.bin": 50 });
    const { page, context, errors } = await openPage(browser, address.href, { init: sameScanTimes });
    await page.getByRole("list", { name: "Kies een schijf" }).getByText("(/)", { exact: false }).first().waitFor();
    const dialog = page.getByRole("dialog", { name: "Map kiezen" });
    await page.getByRole("button", { name: /Map kiezen/ }).click();
    await dialog.getByLabel(/Volledig pad/).fill(folder);
    await dialog.getByRole("button", { name: "Kiezen" }).click();
    await row(page, "small-a.bin").waitFor({ timeout: 15_000 });
    await row(page, "small-a.bin").hover();
    await row(page, "small-a.bin").getByRole("button", { name: "Toevoegen aan opruimlijst" }).click();
    await page.getByRole("button", { name: "Opruimlijst openen (1)" }).waitFor();

    // The folder changes behind the page's back: the old ids now name other files.
    for (const gone of ["small-b.bin", "small-c.bin", "mid"]) rmSync(join(folder, gone), { recursive: true });
    write({ "new-7.bin": 11, "new-8.bin": 21, "new-9.bin": 31, "deep/new-10.bin": 41, "deep/new-11.bin": 51 });
    const changed = fileHashes(folder);

    await page.getByRole("button", { name: "Opnieuw scannen" }).click();
    // The new tree is in place, and the page has stopped moving.
    await expect.poll(async () => (await rootView(page)).files, { timeout: 15_000 }).toBe(7);
    await expect.poll(() => region(page).count()).toBe(1);
    await settled(page);
    await screenshot(page, "native-rescan");
    const basket = page.getByRole("button", { name: /^Opruimlijst openen/ });
    const shown = await basket.getAttribute("aria-label");
    await basket.click();
    const drawer = page.getByRole("complementary", { name: "Opruimlijst" });
    await drawer.waitFor();
    const entries = await drawer.getByRole("listitem").count();
    if (entries > 0) {
      const toast = await confirmMove(page, drawer, entries);
      await expect.poll(() => toast.innerText()).toMatch(/prullenbak|niet gelukt/);
    }

    // Every byte is where it was, except the one file the user chose and saw, which may be in the trash.
    const after = fileHashes(folder);
    for (const [path, hash] of Object.entries(changed)) {
      if (path === "small-a.bin" && after[path] === undefined) continue;
      expect(after[path], path).toBe(hash);
    }
    expect(Object.keys(after).sort()).toEqual(Object.keys(changed).filter((p) => p in after).sort());
    expect(after["new-7.bin"]).toBe(changed["new-7.bin"]);
    // And the fresh result shows the folder as it is now, with an empty basket of its own.
    expect(shown).toBe("Opruimlijst openen (0)");
    await row(page, "new-7.bin").waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});
