// Served to the browser by `tallyroot --serve` as ./host-bridge.js and loaded
// before the page's own scripts: the same window.tallyrootHost as in the
// desktop window, over HTTP (commands as POST, events as Server-Sent Events),
// less the folder and file dialogs, which the page shows itself in this mode.
(() => {
  "use strict";
  if (window.tallyrootHost) return;
  const TOKEN = "@TOKEN@";
  // The system the program runs on, filled in by the host like the token.
  const PLATFORM = "@PLATFORM@";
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
      const events = ["scan-progress", "scan-done", "scan-error", "reveal-failed", "folders-changed", "follow-limit", "tree-refreshed"];
      for (const name of events) {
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

  const ALLOWED = new Set(["http:", "https:", "mailto:", "tel:"]);

  const host = {
    platform: PLATFORM,
    // No folder or file dialog here: the browser cannot show the host's
    // folders, so the page shows a dialog of its own that browses them with
    // the list_folders command.
    dialogs: "page",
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
