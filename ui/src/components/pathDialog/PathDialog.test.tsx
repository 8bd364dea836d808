import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FolderListing, ListFolders } from "../../backend/chooser";
import { LanguageProvider } from "../../utils/i18n";
import type { Language, Platform } from "../../utils/texts";
import { PathDialogHost } from "./PathDialogHost";
import { askPath, rememberFolder, type PathMode } from "./store";

/** A host with a few folders; "/locked" is refused, "/gone" does not exist. */
const TREE: Record<string, Omit<FolderListing, "path">> = {
  "/": { folders: [{ name: "home", exact: true }, { name: "srv", exact: true }], files: [], more: false },
  "/srv": {
    folders: [
      { name: "alpha", exact: true },
      { name: "caf\uFFFD", exact: false },
      { name: "to-alpha", link: true, exact: true },
    ],
    files: [{ name: "a.json", exact: true }, { name: "odd\u202Etxt.json", exact: true }],
    more: false,
  },
  "/srv/alpha": { folders: [], files: [], more: false },
  "/big": { folders: [{ name: "one", exact: true }], files: [], more: true },
};

function fakeList(): ListFolders {
  return vi.fn(async (path: string, files: boolean) => {
    if (path === "/locked") throw new Error("geen toegang");
    if (path === "/broken") throw new Error("Input/output error");
    const entry = TREE[path];
    if (!entry) throw new Error("niet gevonden");
    return { path, ...entry, files: files ? entry.files : undefined };
  });
}

function open(mode: PathMode, options: { language?: Language; platform?: Platform; name?: string; list?: ListFolders } = {}) {
  const list = options.list ?? fakeList();
  const opener = document.createElement("button");
  document.body.append(opener);
  opener.focus();
  const page = (
    <LanguageProvider language={options.language ?? "en"} platform={options.platform ?? "linux"}>
      <PathDialogHost />
    </LanguageProvider>
  );
  if (shown) shown.rerender(page);
  else shown = render(page);
  let answer!: Promise<string | null>;
  act(() => {
    answer = askPath({ mode, suggestedName: options.name, list });
  });
  const dialog = screen.getByRole("dialog");
  const input = within(dialog).getByRole("textbox");
  return { answer, dialog, input: input as HTMLInputElement, list, opener };
}

const entries = (dialog: HTMLElement) =>
  within(dialog)
    .queryAllByRole("listitem")
    .map((item) => item.textContent);

// The page's one dialog host, rendered again with each test's language and platform.
let shown: ReturnType<typeof render> | null = null;
beforeEach(() => {
  shown = null;
  rememberFolder("/");
});

describe("path dialog", () => {
  it("opens on the last folder and lists it; typing lists the typed folder, with links and odd names marked", async () => {
    const { dialog, input, list } = open("folder");
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Choose a folder");
    expect(input).toHaveValue("/");
    expect(document.activeElement).toBe(input);
    await waitFor(() => expect(entries(dialog)).toEqual(["home", "srv"]));
    fireEvent.change(input, { target: { value: "/srv/" } });
    await waitFor(() =>
      expect(entries(dialog)).toEqual(["alpha", "caf\uFFFDname with characters that cannot be shown", "to-alpha↪ link"]),
    );
    expect(list).toHaveBeenLastCalledWith("/srv", false);
    fireEvent.change(input, { target: { value: "/big" } });
    await within(dialog).findByText("Only the first 1 folders are shown.");
    fireEvent.change(input, { target: { value: "/srv/alpha" } });
    await within(dialog).findByText("No folders in this folder.");
  });

  it.each([
    ["/gone", "This folder does not exist."],
    ["/locked", "No access to this folder."],
    ["/broken", "Input/output error"],
  ])("says why %s cannot be listed", async (path, why) => {
    const { dialog, input } = open("folder");
    fireEvent.change(input, { target: { value: path } });
    await waitFor(() => expect(within(dialog).getByRole("alert")).toHaveTextContent(why));
    expect(entries(dialog)).toEqual([]);
  });

  it("goes into a folder by pointer and by keyboard, and up by button and Backspace, with the focus in the list", async () => {
    const { dialog, input } = open("folder");
    await waitFor(() => expect(entries(dialog)).toEqual(["home", "srv"]));
    fireEvent.click(within(dialog).getByRole("button", { name: "srv" }));
    await waitFor(() => expect(entries(dialog)).toHaveLength(3));
    expect(input).toHaveValue("/srv");
    await waitFor(() => expect(document.activeElement).toHaveTextContent("alpha"));
    // Down and up through the list; up from the first entry goes back to the field.
    const list = within(dialog).getByRole("list", { name: "Folders in this folder" });
    fireEvent.keyDown(list, { key: "End" });
    expect(document.activeElement).toHaveTextContent("to-alpha");
    fireEvent.keyDown(list, { key: "Home" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(document.activeElement).toHaveTextContent("caf");
    fireEvent.keyDown(list, { key: "ArrowUp" });
    fireEvent.keyDown(list, { key: "ArrowUp" });
    expect(document.activeElement).toBe(input);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(document.activeElement).toHaveTextContent("alpha");
    fireEvent.keyDown(list, { key: "Backspace" });
    await waitFor(() => expect(input).toHaveValue("/"));
    await waitFor(() => expect(entries(dialog)).toEqual(["home", "srv"]));
    expect(within(dialog).getByRole("button", { name: "Up one folder" })).toBeDisabled();
  });

  it("takes a typed path on Enter, cleaned up, and refuses one that is not absolute", async () => {
    const { answer, dialog, input } = open("folder", { language: "nl" });
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Map kiezen");
    fireEvent.change(input, { target: { value: "srv" } });
    fireEvent.submit(input.form!);
    expect(within(dialog).getByRole("alert")).toHaveTextContent("Geef een volledig pad dat met / begint.");
    fireEvent.change(input, { target: { value: " /srv//alpha/./x/.. " } });
    fireEvent.submit(input.form!);
    expect(await answer).toBe("/srv/alpha");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Escape and Cancel answer nothing and give the focus back to the opener", async () => {
    let { answer, opener } = open("folder");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(await answer).toBeNull();
    expect(document.activeElement).toBe(opener);
    ({ answer } = open("open"));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await answer).toBeNull();
  });

  it("opens a file picked from the list, and asks for a name when only a folder is given", async () => {
    rememberFolder("/srv");
    const { answer, dialog, input, list } = open("open");
    expect(input).toHaveValue("/srv/");
    const listed = within(dialog).getByRole("list", { name: "Folders and files in this folder" });
    await waitFor(() => expect(within(listed).getAllByRole("button")).toHaveLength(5));
    expect(list).toHaveBeenLastCalledWith("/srv", true);
    expect(entries(dialog).slice(0, 1)).toEqual(["alpha/"]);
    // The name's hidden character is shown as a mark; the path keeps it.
    expect(entries(dialog)[4]).toBe("odd⟨U+202E⟩txt.json");
    fireEvent.submit(input.form!);
    expect(within(dialog).getByRole("alert")).toHaveTextContent("Give the name of a file after the folder.");
    fireEvent.click(within(listed).getAllByRole("button")[4]);
    expect(input).toHaveValue("/srv/odd\u202Etxt.json");
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Open" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Open" }));
    expect(await answer).toBe("/srv/odd\u202Etxt.json");
  });

  it("names a new file from a suggested name made fit, which stays while the folder changes", async () => {
    const { answer, dialog, input } = open("save", { name: "a/b:c.json", language: "nl" });
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Scan opslaan als");
    expect(input).toHaveValue("/a-b:c.json");
    // The name without its extension is selected, ready to be typed over.
    expect(input.value.slice(input.selectionStart!, input.selectionEnd!)).toBe("a-b:c");
    await waitFor(() => expect(entries(dialog)).toEqual(["home/", "srv/"]));
    fireEvent.click(within(dialog).getByRole("button", { name: "srv/" }));
    await waitFor(() => expect(input).toHaveValue("/srv/a-b:c.json"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Opslaan" }));
    expect(await answer).toBe("/srv/a-b:c.json");
    // The next dialog opens where this one ended.
    const next = open("folder");
    expect(next.input).toHaveValue("/srv");
  });

  it("a second request while the dialog is open counts as cancelled", async () => {
    const first = open("folder");
    expect(await askPath({ mode: "open", list: first.list })).toBeNull();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
  });
});

describe("path dialog on Windows", () => {
  beforeEach(() => rememberFolder("C:\\"));

  it("takes drive and share paths written with either slash, and refuses other forms", async () => {
    const list = vi.fn(async () => {
      throw new Error("niet gevonden");
    });
    const chosen: [string, string][] = [
      ["c:/Users//an/./x/..", "C:\\Users\\an"],
      ["C:", "C:\\"],
      ["D:\\", "D:\\"],
      ["\\\\srv\\share\\d\\", "\\\\srv\\share\\d"],
      ["\\\\srv\\share\\..", "\\\\srv\\share"],
    ];
    for (const [typed, path] of chosen) {
      const { answer, input } = open("folder", { platform: "windows", list });
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.submit(input.form!);
      expect(await answer, typed).toBe(path);
    }
    for (const typed of ["/tmp", "relative", "C:relative", "\\\\?\\C:\\x", "\\\\.\\pipe\\x", "\\\\srv"]) {
      const { answer, dialog, input } = open("folder", { platform: "windows", list });
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.submit(input.form!);
      expect(within(dialog).getByRole("alert"), typed).toHaveTextContent("Enter a full path, such as C:\\Users.");
      fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
      expect(await answer, typed).toBeNull();
    }
  });

  it("offers the saved file under the drive, with the system's reserved characters replaced", () => {
    const { input } = open("save", { platform: "windows", name: 'C:\\a*b?"c.json' });
    expect(input).toHaveValue("C:\\C--a-b--c.json");
  });
});
