// The demo's bytes by age: the bands of the age view, in UTC relative to a given now.
import type { AgeBandKey, Ages } from "../types";
import type { DemoNode } from "./tree";

export const AGE_BANDS: readonly AgeBandKey[] = ["thisMonth", "thisYear", "oneToTwoYears", "twoToFiveYears", "older"];

/** `now` (seconds) with its year `years` lower, February 29 becoming February 28, same time of day. */
function yearsBefore(now: number, years: number): number {
  const d = new Date(now * 1000);
  const year = d.getUTCFullYear() - years;
  const month = d.getUTCMonth();
  const lastDay = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  const day = Math.min(d.getUTCDate(), lastDay);
  const ms = Date.UTC(year, month, day, d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds());
  return Math.floor(ms / 1000);
}

/** The lower bounds of the first four bands: this month, this year, two and five years back. */
export function ageBounds(now: number): number[] {
  const d = new Date(now * 1000);
  return [
    Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1) / 1000,
    Date.UTC(d.getUTCFullYear(), 0, 1) / 1000,
    yearsBefore(now, 2),
    yearsBefore(now, 5),
  ];
}

/** The files below (or at) `id` by band; `shown` says which nodes count (all, or the matching ones). */
export function agesOf(nodes: DemoNode[], id: number, now: number): Ages {
  const bounds = ageBounds(now);
  const bands = AGE_BANDS.map((band) => ({ band, bytes: 0, files: 0 }));
  const visit = (n: DemoNode) => {
    if (n.isDir) {
      for (const c of n.children) visit(nodes[c]);
      return;
    }
    let at = bounds.findIndex((b) => n.modified >= b);
    if (at < 0) at = bounds.length;
    bands[at].bytes += n.size;
    bands[at].files += 1;
  };
  visit(nodes[id]);
  return { bands, bounds };
}
