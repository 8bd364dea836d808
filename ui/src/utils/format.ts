// Number, size, share and path formatting in the interface language.
import { tf, type Language, type Platform } from "./texts";

/** Rounds half away from zero to `decimals` places, ignoring binary noise such as 1.005 → 1.00499…. */
function roundHalfAway(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  const scaled = Number((Math.abs(value) * factor).toPrecision(15));
  return (Math.sign(value) * Math.round(scaled)) / factor;
}

/** Writes a number with fixed decimals and the language's group and decimal separators. */
export function formatNumber(value: number, decimals: number, language: Language): string {
  const rounded = roundHalfAway(value, decimals);
  const [whole, fraction] = Math.abs(rounded).toFixed(decimals).split(".");
  const group = language === "nl" ? "." : ",";
  const point = language === "nl" ? "," : ".";
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, group);
  const sign = rounded < 0 ? "-" : "";
  return sign + grouped + (fraction ? point + fraction : "");
}

/**
 * How sizes are written: "windows" as Explorer does (powers of 1024 named KB, MB, GB), "decimal"
 * as the Linux desktop's file manager and `df -H` do (powers of 1000: kB, MB, GB) and "binary"
 * as `du -h` counts (powers of 1024 with their own names: KiB, MiB, GiB).
 */
export type UnitSystem = "windows" | "decimal" | "binary";

/** The units a Linux user can choose between. */
export const UNIT_CHOICES = ["decimal", "binary"] as const;
export type UnitChoice = (typeof UNIT_CHOICES)[number];

/** The one rule for which units the page writes: Explorer's on Windows, the user's choice on Linux. */
export function unitSystemFor(platform: Platform, choice: UnitChoice): UnitSystem {
  return platform === "windows" ? "windows" : choice;
}

const UNIT_NAMES: Record<UnitSystem, readonly string[]> = {
  windows: ["B", "KB", "MB", "GB", "TB", "PB"],
  decimal: ["B", "kB", "MB", "GB", "TB", "PB"],
  binary: ["B", "KiB", "MiB", "GiB", "TiB", "PiB"],
};
const TOP = 5;

/** Bytes in one of the system's units: `unitBytes("decimal", 2)` is 1,000,000 (one MB). */
export function unitBytes(units: UnitSystem, exponent: number): number {
  return (units === "decimal" ? 1000 : 1024) ** exponent;
}

/**
 * The native side's sums stop at 2^64 − 1 bytes rather than wrap, and such a total means "this
 * much or more". As a number on the page it reads as 2^64, which no real size reaches (sizes
 * within 1 KiB of the ceiling round to it as well).
 */
export const SIZE_CEILING = 2 ** 64;

/** A size in the given units: "1,5 GB"; a total at the ceiling: "meer dan 16.384 PB". */
export function formatBytes(bytes: number, language: Language, units: UnitSystem): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes >= SIZE_CEILING) return tf(language, "sizeBeyond", { n: inUnits(SIZE_CEILING, language, units) });
  return inUnits(bytes, language, units);
}

/** Whether a value as shown reads as a whole next unit: "1,000 kB" or "1,010 KiB". Explorer's
 *  units keep their "1,024 KB", as Windows writes it. */
function rollsOver(shown: number, units: UnitSystem): boolean {
  return units !== "windows" && shown >= 1000;
}

function inUnits(bytes: number, language: Language, units: UnitSystem, extra = 0): string {
  let e = 0;
  while (e < TOP && bytes >= unitBytes(units, e + 1)) e++;
  for (;;) {
    const value = bytes / unitBytes(units, e);
    const decimals = e === 0 ? 0 : (value >= 100 ? 0 : 1) + extra;
    const shown = roundHalfAway(value, decimals);
    if (e < TOP && rollsOver(shown, units)) {
      e++;
      continue;
    }
    return `${formatNumber(shown, decimals, language)} ${UNIT_NAMES[units][e]}`;
  }
}

/** Decimals beyond the usual that a pair of sizes may get before they are written in bytes. */
const MAX_EXTRA_DECIMALS = 3;

/** Two different sizes written so that they read differently: "10,41 GB" and "10,43 GB" where
 *  `formatBytes` gives "10,4 GB" for both, with the fewest decimals that tell them apart, or in
 *  whole bytes when even three more decimals do not. Equal sizes are written as `formatBytes` does. */
export function formatBytesApart(a: number, b: number, language: Language, units: UnitSystem): [string, string] {
  const plain: [string, string] = [formatBytes(a, language, units), formatBytes(b, language, units)];
  if (a === b || plain[0] !== plain[1] || a >= SIZE_CEILING || b >= SIZE_CEILING) return plain;
  for (let extra = 1; extra <= MAX_EXTRA_DECIMALS; extra++) {
    const pair: [string, string] = [inUnits(a, language, units, extra), inUnits(b, language, units, extra)];
    if (pair[0] !== pair[1]) return pair;
  }
  return [`${formatNumber(a, 0, language)} B`, `${formatNumber(b, 0, language)} B`];
}

/** A whole number (halves rounded upward) with group separators. */
export function formatCount(n: number, language: Language): string {
  if (!Number.isFinite(n)) return "0";
  return formatNumber(Math.floor(n + 0.5), 0, language);
}

/** A share as a percentage: one decimal below 1 % (dropped when zero), none from 1 % up. */
export function formatPercent(fraction: number, language: Language): string {
  if (!Number.isFinite(fraction)) return "0%";
  const pct = fraction * 100;
  if (pct < 1) {
    const rounded = roundHalfAway(pct, 1);
    const decimals = Number.isInteger(rounded) ? 0 : 1;
    return `${formatNumber(rounded, decimals, language)}%`;
  }
  return `${formatNumber(pct, 0, language)}%`;
}

/** Shortens text longer than `max` characters in the middle, keeping 40 % of it at the head. */
export function middleEllipsis(text: string, max: number): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  if (max < 1) return "";
  const keep = max - 1;
  const head = Math.ceil(0.4 * keep);
  return chars.slice(0, head).join("") + "…" + chars.slice(chars.length - (keep - head)).join("");
}

/**
 * A last-modified time (seconds since 1970) in a short local form: the time for today, day and
 * month for earlier this year, month and year for older ones; "" where the time is unknown (0).
 */
export function formatModified(seconds: number, language: Language, now: Date = new Date()): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "";
  const at = new Date(seconds * 1000);
  const locale = language === "nl" ? "nl-NL" : "en-GB";
  const sameYear = at.getFullYear() === now.getFullYear();
  const today = sameYear && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  const options: Intl.DateTimeFormatOptions = today
    ? { hour: "2-digit", minute: "2-digit" }
    : sameYear
      ? { day: "numeric", month: "short" }
      : { month: "short", year: "numeric" };
  return new Intl.DateTimeFormat(locale, options).format(at);
}
