// Reads the ring chart in the browser tests: it paints onto a canvas, so its arcs come from the
// read-out the chart publishes once a test has asked for it (window.__tallyrootArcs).
import type { Page } from "playwright-core";
import type { ChartProbe } from "../src/sunburst/probe";

/** Asks the page for the chart's read-out; call before the chart appears (before a scan). */
export async function watchChart(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.__tallyrootTest = true;
  });
}

export async function chartArcs(page: Page): Promise<ChartProbe> {
  return page.evaluate(() => {
    const read = window.__tallyrootArcs;
    if (!read) throw new Error("no chart read-out: call watchChart before the chart appears");
    return read();
  });
}

/** Waits until the chart rests and its arcs stay as they are (its frame loop has gone idle). */
export async function chartAtRest(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const w = window as unknown as { __last?: string; __same?: number };
      const probe = window.__tallyrootArcs?.();
      const now = probe && probe.idle ? probe.arcs.map((a) => a.key + a.a0 + a.a1 + a.r0 + a.opacity).join("|") : "";
      w.__same = now === w.__last && now !== "" ? (w.__same ?? 0) + 1 : 0;
      w.__last = now;
      return w.__same >= 8;
    },
    undefined,
    { polling: 60, timeout: 10_000 },
  );
}

export async function hasArc(page: Page, key: string): Promise<boolean> {
  return (await chartArcs(page)).arcs.some((a) => a.key === key);
}

export async function hasFreeTrack(page: Page): Promise<boolean> {
  return (await chartArcs(page)).free !== null;
}

/** The chart's canvas on screen. */
export async function chartBox(page: Page): Promise<{ x: number; y: number; width: number; height: number }> {
  const box = await page.locator("canvas[role=img]").boundingBox();
  if (!box) throw new Error("no chart on the page");
  return box;
}

/** A point inside the drawn arc of a node: the middle of its band, at the middle of its angle. */
export async function arcPoint(page: Page, key: string): Promise<{ x: number; y: number }> {
  const arc = (await chartArcs(page)).arcs.find((a) => a.key === key);
  if (!arc) throw new Error(`no arc ${key}`);
  const box = await chartBox(page);
  const mid = (arc.a0 + arc.a1) / 2;
  const r = (arc.r0 + arc.r1) / 2;
  return {
    x: box.x + box.width / 2 + arc.tx + r * Math.sin(mid),
    y: box.y + box.height / 2 + arc.ty - r * Math.cos(mid),
  };
}
