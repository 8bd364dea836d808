// The chart replaced by a recorder, for the results screen's suites: they are about the screen's own
// rules. Each suite mocks the chart module with this one: vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub")).
import { useImperativeHandle } from "react";
import type { SunburstProps } from "../sunburst/Sunburst";

/** What the chart was last given and every call made through its handle. */
export const chart = { calls: [] as unknown[][], props: null as unknown };

export function Sunburst(props: SunburstProps) {
  chart.props = props;
  useImperativeHandle(props.ref, () => ({
    reset: (...a: unknown[]) => void chart.calls.push(["reset", ...a]),
    ingest: (...a: unknown[]) => void chart.calls.push(["ingest", ...a]),
    focus: (...a: unknown[]) => void chart.calls.push(["focus", ...a]),
    hover: (...a: unknown[]) => void chart.calls.push(["hover", ...a]),
  }));
  return (
    <div role="img" aria-label={props.label}>
      {props.children}
    </div>
  );
}
