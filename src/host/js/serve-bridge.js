// Served to the browser by `tallyroot --serve` as ./host-bridge.js and loaded
// before the page's own scripts: the same window.tallyrootHost as in the
// desktop window, over HTTP (commands as POST, events as Server-Sent Events).
(() => {
  "use strict";
  if (window.tallyrootHost) return;
  const TOKEN = "@TOKEN@";
  const listeners = new Map();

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
    let answer;
    try {
      answer = await response.json();
    } catch (error) {
      throw "HTTP " + response.status;
    }
    if (!answer || !answer.ok) throw String(answer && answer.error !== undefined ? answer.error : "HTTP " + response.status);
    return answer.value;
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
          choose: "Kiezen", invalid: "Geef een volledig pad dat met / begint." },
    en: { title: "Choose a folder", label: "Full path of a folder on this computer", cancel: "Cancel",
          choose: "Choose", invalid: "Enter a full path that starts with /." },
  };

  function language() {
    try {
      const raw = localStorage.getItem("app-language");
      const value = raw === null ? "nl" : JSON.parse(raw);
      return value === "en" ? "en" : "nl";
    } catch (error) {
      return "nl";
    }
  }

  // The folder dialog of this mode: the browser cannot see the host's
  // folders, so the page asks for a path.
  function askForFolder() {
    return new Promise((resolve) => {
      const text = TEXTS[language()];
      const dark = document.documentElement.classList.contains("dark");
      const ink = dark ? "#E8E8F0" : "#1C1B29";
      const panel = dark ? "#1E1D2B" : "#FFFFFF";
      const line = dark ? "#3A3950" : "#D9D8E6";
      const font = "'Plus Jakarta Sans Variable', 'Plus Jakarta Sans', system-ui, sans-serif";

      const dialog = document.createElement("dialog");
      dialog.id = "tallyroot-folder";
      dialog.setAttribute("aria-labelledby", "tallyroot-folder-title");
      const backdrop = document.createElement("style");
      backdrop.textContent = "#tallyroot-folder::backdrop{background:rgba(15,14,40,0.35);backdrop-filter:blur(4px)}";
      dialog.append(backdrop);
      Object.assign(dialog.style, {
        margin: "auto", border: "1px solid " + line, borderRadius: "16px", padding: "24px", width: "min(480px, 90vw)",
        background: panel, color: ink, fontFamily: font, boxShadow: "0 24px 64px rgba(15, 14, 40, 0.28)",
      });
      const form = document.createElement("form");
      form.method = "dialog";
      const title = document.createElement("h2");
      title.id = "tallyroot-folder-title";
      title.textContent = text.title;
      Object.assign(title.style, { margin: "0 0 16px", fontSize: "18px", fontWeight: "700" });
      const label = document.createElement("label");
      label.textContent = text.label;
      Object.assign(label.style, { display: "block", fontSize: "13px", opacity: "0.75", marginBottom: "8px" });
      const input = document.createElement("input");
      input.type = "text";
      input.name = "path";
      input.autocomplete = "off";
      input.spellcheck = false;
      input.placeholder = "/home";
      label.htmlFor = input.id = "tallyroot-folder-path";
      Object.assign(input.style, {
        boxSizing: "border-box", width: "100%", padding: "10px 12px", borderRadius: "10px",
        border: "1px solid " + line, background: "transparent", color: ink,
        fontFamily: "'JetBrains Mono', ui-monospace, monospace", fontSize: "14px",
      });
      const problem = document.createElement("p");
      problem.setAttribute("role", "alert");
      Object.assign(problem.style, { minHeight: "18px", margin: "8px 0 0", fontSize: "12px", color: "#E5484D" });
      const buttons = document.createElement("div");
      Object.assign(buttons.style, { display: "flex", justifyContent: "flex-end", gap: "8px", marginTop: "12px" });
      const button = (caption, primary) => {
        const b = document.createElement("button");
        b.textContent = caption;
        Object.assign(b.style, {
          padding: "8px 16px", borderRadius: "10px", fontFamily: font, fontSize: "14px", fontWeight: "600",
          cursor: "pointer", border: primary ? "none" : "1px solid " + line,
          background: primary ? "#4F46E5" : "transparent", color: primary ? "#FFFFFF" : ink,
        });
        return b;
      };
      const cancel = button(text.cancel, false);
      cancel.type = "button";
      const choose = button(text.choose, true);
      choose.type = "submit";
      buttons.append(cancel, choose);
      form.append(title, label, input, problem, buttons);
      dialog.append(form);

      input.addEventListener("input", () => { problem.textContent = ""; });
      let answer = null;
      cancel.addEventListener("click", () => dialog.close());
      form.addEventListener("submit", (event) => {
        let path = input.value.trim();
        if (!path.startsWith("/")) {
          event.preventDefault();
          problem.textContent = text.invalid;
          input.focus();
          return;
        }
        if (path.length > 1) path = path.replace(/\/+$/, "") || "/";
        answer = path;
      });
      dialog.addEventListener("close", () => {
        dialog.remove();
        resolve(answer);
      });
      document.body.append(dialog);
      dialog.showModal();
      input.focus();
    });
  }

  const ALLOWED = new Set(["http:", "https:", "mailto:", "tel:"]);

  const host = {
    platform: "linux",
    invoke(command, args) {
      if (typeof command !== "string") return Promise.reject("command must be a string");
      return post("./bridge/invoke", { command, args: args === undefined ? {} : args });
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
      return askForFolder();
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
