import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";
import { loadBackend } from "./backend";
import type { Backend } from "./backend/types";
import { askStartEarly, type StartAnswer } from "./startScan";
import { installFlatBackground } from "./utils/flatBackground";
import { paintsFlat } from "./utils/motion";

// A mark for measuring how long the window takes to show a result.
performance.mark?.("tallyroot:script");

// What the program was started on is asked before React mounts, and a folder named there starts
// scanning at once; the screen takes that scan over when it is up.
const backendReady = loadBackend();
/** The backend and the start's answer, once each is there: the page's first render shows them. */
let backend: Backend | undefined;
let answer: StartAnswer | undefined;
void backendReady.then(
  (b) => {
    performance.mark?.("tallyroot:backend");
    backend = b;
  },
  () => {},
);
const start = askStartEarly(backendReady);
void start.then(
  (a) => (answer = a),
  () => (answer = null),
);

if (paintsFlat()) installFlatBackground();

// React's first render holds the thread for tens of ms: it waits until the scan is asked for (or a
// moment has passed, should the host be slow to answer), as the page has nothing to show before the
// backend is there anyway. With the answer there, the first render is the screen it leads to: a
// folder named at the start shows its scan at once, never the home screen first.
const mount = () =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App backendReady={backendReady} start={start} backend={backend} startAnswer={answer} />
    </StrictMode>,
  );
const MOUNT_WAIT_MS = 250;
void Promise.race([start.catch(() => null), new Promise((r) => setTimeout(r, MOUNT_WAIT_MS))]).then(mount);
