// Injected by the desktop window at document start, before any page script:
// the page's one gateway to the native side (window.tallyrootHost).
(() => {
  "use strict";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallyroot;
  if (!handler || window.tallyrootHost) return;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();

  async function request(message) {
    const answer = JSON.parse(await post(JSON.stringify(message)));
    if (!answer.ok) throw String(answer.error);
    return answer.value;
  }

  function deliver(event, payloadText) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = JSON.parse(payloadText);
    for (const callback of Array.from(set)) {
      try {
        callback(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }
  Object.defineProperty(window, "__tallyrootHostDeliver", { value: deliver });

  // The dialogs' texts, as the page gives them in its language: only an
  // object passes (the native side checks each text).
  const textsOf = (texts) => (texts !== null && typeof texts === "object" ? texts : undefined);

  const host = {
    platform: "linux",
    invoke(command, args) {
      if (typeof command !== "string") return Promise.reject("command must be a string");
      return request({ kind: "invoke", command, args: args === undefined ? {} : args });
    },
    listen(event, callback) {
      if (typeof callback !== "function") return Promise.reject("callback must be a function");
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => callback(payload);
      set.add(entry);
      return Promise.resolve(() => { set.delete(entry); });
    },
    pickFolder(texts) {
      return request({ kind: "pickFolder", texts: textsOf(texts) });
    },
    pickFile(mode, suggestedName, texts, folder) {
      if (mode !== "open" && mode !== "save") return Promise.reject("mode must be open or save");
      const message = { kind: "pickFile", mode, texts: textsOf(texts) };
      if (typeof suggestedName === "string") message.name = suggestedName;
      if (typeof folder === "string") message.folder = folder;
      return request(message);
    },
    openUrl(url) {
      return request({ kind: "openUrl", url: String(url) }).then(() => undefined);
    },
  };
  Object.defineProperty(window, "tallyrootHost", { value: Object.freeze(host), enumerable: true });
})();
