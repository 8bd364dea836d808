// Served to the browser by `tallyroot --serve` as ./host-bridge.js and loaded
// before the page's own scripts: the same window.tallyrootHost as in the
// desktop window, over HTTP (commands as POST, events as Server-Sent Events).
(() => {
  "use strict";
  if (window.tallyrootHost) return;
  const TOKEN = "@TOKEN@";
  // The system the program runs on, filled in by the host like the token.
  const PLATFORM = "@PLATFORM@";

  // Paths as the system writes them. Linux: one root, "/". Windows: a drive
  // ("C:\", the letter in capitals; "C:" alone is its root too) or a share
  // ("\\server\share"), with "\" between the parts ("/" is taken as "\");
  // the "\\?\" and "\\.\" forms are not paths to type.
  const WINDOWS = PLATFORM === "windows";
  const SEP = WINDOWS ? "\\" : "/";
  const TOP = WINDOWS ? "C:\\" : "/";
  const FILE_PLACEHOLDER = WINDOWS ? "C:\\Users\\scan.json" : "/home/scan.json";
  const listeners = new Map();

  // Sends one request body and gives the parsed answer; throws the text the
  // page shows when the host cannot be reached or answers something else.
  async function post(path, body) {
    let response;
    try {
      response = await fetch(path, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tallyroot-Token": TOKEN },
        body: JSON.stringify(body),
        cache: "no-store",
      });
    } catch (error) {
      throw "Tallyroot is niet bereikbaar";
    }
    try {
      return { status: response.status, answer: await response.json() };
    } catch (error) {
      throw "HTTP " + response.status;
    }
  }

  function settle(call, answer, status) {
    if (answer && answer.ok) call.resolve(answer.value);
    else call.reject(String(answer && answer.error !== undefined ? answer.error : "HTTP " + status));
  }

  // Commands asked in the same task go out together: one request for all of
  // them (at most MAX_BATCH each), answered in order. A zoom asks five
  // questions at once; each request of its own costs the browser a round trip
  // and a task of its own for the answer.
  const MAX_BATCH = 16;
  let queued = null;

  function flush() {
    const calls = queued;
    queued = null;
    for (let at = 0; at < calls.length; at += MAX_BATCH) {
      const group = calls.slice(at, at + MAX_BATCH);
      const body = group.length === 1 ? group[0].request : group.map((c) => c.request);
      post("./bridge/invoke", body).then(
        ({ status, answer }) => {
          if (group.length === 1) return settle(group[0], answer, status);
          group.forEach((call, i) => settle(call, Array.isArray(answer) ? answer[i] : answer, status));
        },
        (error) => group.forEach((call) => call.reject(error)),
      );
    }
  }

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      if (!queued) {
        queued = [];
        queueMicrotask(flush);
      }
      queued.push({ request: { command, args }, resolve, reject });
    });
  }

  // One event stream for all listeners. `ready` settles once the host has
  // registered this stream, so events sent after that are never missed.
  let ready = null;
  function connect() {
    if (ready) return ready;
    ready = new Promise((resolve, reject) => {
      const source = new EventSource("./bridge/events?token=" + encodeURIComponent(TOKEN));
      let opened = false;
      source.addEventListener("ready", () => { opened = true; resolve(); });
      source.addEventListener("error", () => {
        if (!opened && source.readyState === EventSource.CLOSED) {
          ready = null;
          reject("Tallyroot is niet bereikbaar");
        }
      });
      for (const name of ["scan-progress", "scan-done", "scan-error", "reveal-failed"]) {
        source.addEventListener(name, (message) => {
          const set = listeners.get(name);
          if (!set || set.size === 0) return;
          const payload = JSON.parse(message.data);
          for (const callback of Array.from(set)) {
            try {
              callback(payload);
            } catch (error) {
              setTimeout(() => { throw error; });
            }
          }
        });
      }
    });
    return ready;
  }

  const TEXTS = {
    nl: { title: "Map kiezen", label: "Volledig pad van een map op deze computer", cancel: "Annuleren",
          choose: "Kiezen", up: "Map hoger",
          invalid: WINDOWS ? "Geef een volledig pad, zoals C:\\Users." : "Geef een volledig pad dat met / begint.",
          folderPlaceholder: WINDOWS ? "C:\\Users" : "/home",
          folders: "Mappen in deze map", empty: "Geen mappen in deze map.", notFound: "Deze map bestaat niet.",
          denied: "Geen toegang tot deze map.", more: "Alleen de eerste {n} mappen staan hier.",
          link: "koppeling", inexact: "naam met tekens die niet te tonen zijn", loading: "Laden…",
          open: { title: "Opgeslagen scan openen", label: "Volledig pad van een bestand op deze computer",
                  choose: "Openen", placeholder: FILE_PLACEHOLDER },
          save: { title: "Scan opslaan als", label: "Volledig pad van het nieuwe bestand", choose: "Opslaan",
                  placeholder: FILE_PLACEHOLDER },
          entries: "Mappen en bestanden in deze map", nothing: "Niets in deze map.",
          needName: "Geef de naam van een bestand na de map.",
          moreEntries: "Alleen de eerste {n} mappen en bestanden staan hier." },
    en: { title: "Choose a folder", label: "Full path of a folder on this computer", cancel: "Cancel",
          choose: "Choose", up: "Up one folder",
          invalid: WINDOWS ? "Enter a full path, such as C:\\Users." : "Enter a full path that starts with /.",
          folderPlaceholder: WINDOWS ? "C:\\Users" : "/home",
          folders: "Folders in this folder", empty: "No folders in this folder.", notFound: "This folder does not exist.",
          denied: "No access to this folder.", more: "Only the first {n} folders are shown.",
          link: "link", inexact: "name with characters that cannot be shown", loading: "Loading…",
          open: { title: "Open a saved scan", label: "Full path of a file on this computer", choose: "Open",
                  placeholder: FILE_PLACEHOLDER },
          save: { title: "Save the scan as", label: "Full path of the new file", choose: "Save",
                  placeholder: FILE_PLACEHOLDER },
          entries: "Folders and files in this folder", nothing: "Nothing in this folder.",
          needName: "Give the name of a file after the folder.",
          moreEntries: "Only the first {n} folders and files are shown." },
  };

  // The page's language: the one it has put on the document, else its stored
  // choice, which it keeps as bare text (older pages kept it as JSON).
  function language() {
    const shown = document.documentElement.lang;
    if (shown === "en" || shown === "nl") return shown;
    try {
      let value = localStorage.getItem("app-language");
      try {
        value = JSON.parse(value);
      } catch (error) {
        // bare text
      }
      return value === "en" ? "en" : "nl";
    } catch (error) {
      return "nl";
    }
  }

  // The root of an absolute path and the rest after it; null for another path.
  function splitRoot(path) {
    if (!WINDOWS) return path.startsWith("/") ? { root: "/", rest: path.slice(1) } : null;
    const p = path.replace(/\//g, "\\");
    let m = /^([A-Za-z]):(\\|$)/.exec(p);
    if (m) return { root: m[1].toUpperCase() + ":\\", rest: p.slice(m[0].length) };
    m = /^\\\\([^\\?.][^\\]*)\\([^\\]+)(\\|$)/.exec(p);
    if (m) return { root: "\\\\" + m[1] + "\\" + m[2], rest: p.slice(m[0].length) };
    return null;
  }
  const isRoot = (path) => {
    const r = splitRoot(path);
    return r !== null && r.rest === "";
  };

  // Lexical clean-up of an absolute path: no empty, "." or ".." parts, no
  // trailing separator but on a drive's root. Null for a path that is not absolute.
  function normalise(path) {
    const r = splitRoot(path);
    if (r === null) return null;
    const parts = [];
    for (const part of r.rest.split(SEP)) {
      if (part === "" || part === ".") continue;
      if (part === "..") parts.pop();
      else parts.push(part);
    }
    if (parts.length === 0) return r.root;
    return (r.root.endsWith(SEP) ? r.root : r.root + SEP) + parts.join(SEP);
  }
  const withSep = (path) => (path.endsWith(SEP) ? path : path + SEP);
  const parentOf = (path) => normalise(path + SEP + "..");
  const childOf = (path, name) => withSep(path) + name;

  // A typed file path as its folder and its name; the name is empty when the
  // path ends in a folder (a root, ".", ".."). Null for a path that is not absolute.
  function splitFile(value) {
    const r = splitRoot(value);
    if (r === null) return null;
    if (r.rest === "") return { folder: r.root, name: "" };
    const full = WINDOWS ? value.replace(/\//g, "\\") : value;
    const cut = full.lastIndexOf(SEP);
    const name = full.slice(cut + 1);
    if (name === "" || name === "." || name === "..") return { folder: normalise(full), name: "" };
    return { folder: normalise(full.slice(0, cut) || "/"), name };
  }

  // Where the dialog opens next time: the folder last chosen or browsed.
  let lastFolder = TOP;

  // The folder and file dialog of this mode: the browser cannot see the
  // host's folders, so the dialog browses them through list_folders, and a
  // path can be typed as well. `mode` is "folder", "open" (an existing file)
  // or "save" (a new file's name, starting from `suggestedName`).
  function askForPath(mode, suggestedName) {
    return new Promise((resolve) => {
      const texts = TEXTS[language()];
      const forFile = mode !== "folder";
      const text = forFile ? { ...texts, ...texts[mode], folders: texts.entries, empty: texts.nothing,
                               more: texts.moreEntries } : texts;
      const dark = document.documentElement.classList.contains("dark");
      const ink = dark ? "#E8E8F0" : "#1C1B29";
      const panel = dark ? "#1E1D2B" : "#FFFFFF";
      const line = dark ? "#3A3950" : "#D9D8E6";
      const hover = dark ? "#2A2940" : "#F1F0F8";
      const accent = "#4F46E5";
      const font = "'Plus Jakarta Sans Variable', 'Plus Jakarta Sans', system-ui, sans-serif";
      const mono = "'JetBrains Mono', ui-monospace, monospace";
      const el = (tag, style, props) => {
        const node = document.createElement(tag);
        if (style) Object.assign(node.style, style);
        if (props) Object.assign(node, props);
        return node;
      };

      const dialog = el("dialog", {
        margin: "auto", border: "1px solid " + line, borderRadius: "16px", padding: "24px", width: "min(520px, 92vw)",
        background: panel, color: ink, fontFamily: font, boxShadow: "0 24px 64px rgba(15, 14, 40, 0.28)",
      }, { id: "tallyroot-folder" });
      dialog.setAttribute("aria-labelledby", "tallyroot-folder-title");
      dialog.append(el("style", null, { textContent:
        "#tallyroot-folder::backdrop{background:rgba(15,14,40,0.35);backdrop-filter:blur(4px)}" +
        "#tallyroot-folder button:focus-visible,#tallyroot-folder input:focus-visible{outline:2px solid " + accent +
        ";outline-offset:2px}" +
        "#tallyroot-folder li button:hover{background:" + hover + "}" }));
      const form = el("form", null, { method: "dialog" });
      const title = el("h2", { margin: "0 0 16px", fontSize: "18px", fontWeight: "700" },
                       { id: "tallyroot-folder-title", textContent: text.title });
      const label = el("label", { display: "block", fontSize: "13px", opacity: "0.75", marginBottom: "8px" },
                       { textContent: text.label, htmlFor: "tallyroot-folder-path" });
      const row = el("div", { display: "flex", gap: "8px" });
      const input = el("input", {
        boxSizing: "border-box", flex: "1", minWidth: "0", padding: "10px 12px", borderRadius: "10px",
        border: "1px solid " + line, background: "transparent", color: ink, fontFamily: mono, fontSize: "14px",
      }, { type: "text", name: "path", id: "tallyroot-folder-path", autocomplete: "off", spellcheck: false,
           placeholder: forFile ? text.placeholder : text.folderPlaceholder, value: lastFolder });
      if (mode === "save") input.value = childOf(lastFolder, suggestedName);
      else if (mode === "open") input.value = withSep(lastFolder);
      const button = (caption, primary) => el("button", {
        padding: "8px 16px", borderRadius: "10px", fontFamily: font, fontSize: "14px", fontWeight: "600",
        cursor: "pointer", border: primary ? "none" : "1px solid " + line,
        background: primary ? accent : "transparent", color: primary ? "#FFFFFF" : ink,
      }, { textContent: caption, type: "button" });
      const up = button("↑", false);
      up.setAttribute("aria-label", text.up);
      up.title = text.up;
      row.append(input, up);
      const listLabel = el("div", { fontSize: "12px", opacity: "0.75", margin: "12px 0 6px" },
                           { id: "tallyroot-folder-list-label", textContent: text.folders });
      const list = el("ul", {
        listStyle: "none", margin: "0", padding: "4px", height: "240px", overflowY: "auto",
        border: "1px solid " + line, borderRadius: "10px",
      });
      list.setAttribute("aria-labelledby", "tallyroot-folder-list-label");
      const note = el("p", { minHeight: "16px", margin: "6px 0 0", fontSize: "12px", opacity: "0.75" });
      note.setAttribute("aria-live", "polite");
      const problem = el("p", { minHeight: "18px", margin: "4px 0 0", fontSize: "12px", color: "#E5484D" });
      problem.setAttribute("role", "alert");
      const buttons = el("div", { display: "flex", justifyContent: "flex-end", gap: "8px", marginTop: "12px" });
      const cancel = button(text.cancel, false);
      const choose = button(text.choose, true);
      choose.type = "submit";
      buttons.append(cancel, choose);
      form.append(title, label, row, listLabel, list, note, problem, buttons);
      dialog.append(form);

      // One listing at a time: an answer for a folder no longer shown is dropped.
      let shown = null;
      let asked = 0;
      function showEntries(listing) {
        list.replaceChildren();
        const files = forFile && Array.isArray(listing.files) ? listing.files : [];
        for (const folder of listing.folders) {
          const item = el("li");
          const entry = el("button", {
            display: "flex", alignItems: "center", gap: "8px", width: "100%", textAlign: "left", padding: "6px 10px",
            border: "none", borderRadius: "8px", background: "transparent", color: ink, fontFamily: mono,
            fontSize: "13px", cursor: "pointer",
          }, { type: "button" });
          entry.append(el("span", { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
                          { textContent: forFile ? folder.name + SEP : folder.name }));
          const marks = [];
          if (folder.link) marks.push(text.link);
          if (!folder.exact) marks.push(text.inexact);
          if (marks.length > 0) {
            entry.append(el("span", { fontFamily: font, fontSize: "11px", opacity: "0.65", flexShrink: "0" },
                            { textContent: (folder.link ? "↪ " : "") + marks.join(", ") }));
          }
          entry.addEventListener("click", () => browse(childOf(listing.path, folder.name), true));
          item.append(entry);
          list.append(item);
        }
        // Files: a click takes the file's path (in the save mode, its name
        // for the new file, which export then refuses if it is taken).
        for (const file of files) {
          const item = el("li");
          const entry = el("button", {
            display: "flex", alignItems: "center", gap: "8px", width: "100%", textAlign: "left", padding: "6px 10px",
            border: "none", borderRadius: "8px", background: "transparent", color: ink, fontFamily: mono,
            fontSize: "13px", cursor: "pointer", opacity: "0.85",
          }, { type: "button" });
          entry.dataset.file = "";
          entry.append(el("span", { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
                          { textContent: file.name }));
          if (!file.exact) {
            entry.append(el("span", { fontFamily: font, fontSize: "11px", opacity: "0.65", flexShrink: "0" },
                            { textContent: text.inexact }));
          }
          entry.addEventListener("click", () => {
            input.value = childOf(listing.path, file.name);
            problem.textContent = "";
            choose.focus();
          });
          item.append(entry);
          list.append(item);
        }
        const count = listing.folders.length + files.length;
        if (count === 0) note.textContent = text.empty;
        else note.textContent = listing.more ? text.more.replace("{n}", String(count)) : "";
      }
      // The folder a typed value lists: the value itself for the folder
      // dialog, the folder of the file named for the file dialogs.
      const folderOf = (value) => {
        if (!forFile) return normalise(value);
        const parts = splitFile(value);
        return parts ? parts.folder : null;
      };
      async function browse(path, moveInput) {
        const target = normalise(path);
        if (target === null) return;
        if (moveInput) {
          if (mode === "save") {
            // The new file keeps its name while the folder changes.
            const parts = splitFile(input.value.trim());
            input.value = childOf(target, (parts && parts.name) || suggestedName);
          } else if (mode === "open") input.value = withSep(target);
          else input.value = target;
        }
        const ticket = ++asked;
        note.textContent = text.loading;
        let listing = null;
        let failure = null;
        try {
          listing = await host.invoke("list_folders", forFile ? { path: target, files: true } : { path: target });
        } catch (error) {
          failure = String(error);
        }
        if (ticket !== asked) return;
        up.disabled = isRoot(target);
        if (listing) {
          shown = target;
          lastFolder = target;
          showEntries({ ...listing, path: target });
          problem.textContent = "";
        } else {
          shown = null;
          list.replaceChildren();
          note.textContent = "";
          problem.textContent =
            failure === "niet gevonden" ? text.notFound : failure === "geen toegang" ? text.denied : failure;
        }
        if (moveInput) (list.querySelector("button") || input).focus();
      }

      // Typing lists the typed folder once the typing pauses.
      let pause = null;
      input.addEventListener("input", () => {
        problem.textContent = "";
        clearTimeout(pause);
        const target = folderOf(input.value.trim());
        if (target !== null && target !== shown) pause = setTimeout(() => browse(target, false), 250);
      });
      up.addEventListener("click", () => browse(parentOf(folderOf(input.value.trim()) || shown || TOP), true));
      // Arrow keys move through the list; Backspace there goes up.
      list.addEventListener("keydown", (event) => {
        const entries = Array.from(list.querySelectorAll("button"));
        const at = entries.indexOf(document.activeElement);
        let next = -1;
        if (event.key === "ArrowDown") next = Math.min(entries.length - 1, at + 1);
        else if (event.key === "ArrowUp") next = at <= 0 ? -1 : at - 1;
        else if (event.key === "Home") next = 0;
        else if (event.key === "End") next = entries.length - 1;
        else if (event.key === "Backspace") {
          event.preventDefault();
          up.click();
          return;
        } else return;
        event.preventDefault();
        if (next >= 0) entries[next].focus();
        else if (event.key === "ArrowUp") input.focus();
      });
      input.addEventListener("keydown", (event) => {
        if (event.key !== "ArrowDown") return;
        const first = list.querySelector("button");
        if (first) {
          event.preventDefault();
          first.focus();
        }
      });

      let answer = null;
      cancel.addEventListener("click", () => dialog.close());
      form.addEventListener("submit", (event) => {
        const value = input.value.trim();
        if (forFile) {
          const parts = splitFile(value);
          if (parts === null || parts.folder === null || parts.name === "") {
            event.preventDefault();
            problem.textContent = parts === null ? text.invalid : text.needName;
            input.focus();
            return;
          }
          lastFolder = parts.folder;
          answer = childOf(parts.folder, parts.name);
          return;
        }
        const path = normalise(value);
        if (path === null) {
          event.preventDefault();
          problem.textContent = text.invalid;
          input.focus();
          return;
        }
        lastFolder = path;
        answer = path;
      });
      dialog.addEventListener("close", () => {
        clearTimeout(pause);
        asked++;
        dialog.remove();
        resolve(answer);
      });
      document.body.append(dialog);
      dialog.showModal();
      input.focus();
      if (mode === "save") {
        // The name is selected, ready to be typed over; the folder stays.
        const at = input.value.lastIndexOf(SEP) + 1;
        const dot = input.value.lastIndexOf(".");
        input.setSelectionRange(at, dot > at ? dot : input.value.length);
      } else if (mode === "open") {
        input.setSelectionRange(input.value.length, input.value.length);
      } else input.select();
      browse(lastFolder, false);
    });
  }

  const ALLOWED = new Set(["http:", "https:", "mailto:", "tel:"]);

  const host = {
    platform: PLATFORM,
    invoke(command, args) {
      if (typeof command !== "string") return Promise.reject("command must be a string");
      return invoke(command, args === undefined ? {} : args);
    },
    async listen(event, callback) {
      if (typeof callback !== "function") throw "callback must be a function";
      await connect();
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => callback(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
    pickFolder() {
      return askForPath("folder");
    },
    pickFile(mode, suggestedName) {
      if (mode !== "open" && mode !== "save") return Promise.reject("mode must be open or save");
      // A name the system can take: no separator, control character or (on
      // Windows) one of its reserved characters.
      const unfit = WINDOWS ? /[\/\\:*?"<>|\u0000-\u001f]/g : /[\/\u0000-\u001f]/g;
      const name = typeof suggestedName === "string" ? suggestedName.replace(unfit, "-") : "";
      return askForPath(mode, name || "scan.json");
    },
    async openUrl(url) {
      let parsed;
      try {
        parsed = new URL(String(url));
      } catch (error) {
        throw "ongeldig adres";
      }
      if (!ALLOWED.has(parsed.protocol)) throw "niet toegestaan: " + parsed.protocol;
      window.open(parsed.href, "_blank", "noopener,noreferrer");
    },
  };
  Object.defineProperty(window, "tallyrootHost", { value: Object.freeze(host), enumerable: true });
})();
