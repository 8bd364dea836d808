import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";
import { installFlatBackground } from "./utils/flatBackground";
import { paintsFlat } from "./utils/motion";

// A mark for measuring how long the window takes to show a result.
performance.mark?.("tallyroot:script");

if (paintsFlat()) installFlatBackground();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
