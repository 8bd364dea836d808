// Navigation state of the page.
import type { Drive, ScanDone, ScanProgress } from "./backend/types";
import type { FirstView } from "./screens/firstView";

export type Phase =
  | { kind: "home" }
  | { kind: "scanning"; path: string; drive?: Drive; progress: ScanProgress }
  /** `screen` is new for every finished scan, so each result gets a results screen of its own;
   *  `file` names the saved scan the tree was read from; `firstView` is the chart's first slice,
   *  asked as the result came. */
  | { kind: "results"; path: string; drive?: Drive; done: ScanDone; screen: number; file?: string; firstView?: FirstView };

export type ScanningPhase = Extract<Phase, { kind: "scanning" }>;
export type ResultsPhase = Extract<Phase, { kind: "results" }>;

export { EMPTY_PROGRESS } from "./backend/types";
