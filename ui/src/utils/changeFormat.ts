// Changes in size and the dates of earlier scans, in the interface language.
import { formatBytes, type UnitSystem } from "./format";
import type { Language } from "./texts";

const MINUS = "\u2212";

/** A change in size with its sign always shown: "+3,2 GB", "−640 MB"; zero is "0 B". */
export function formatChange(delta: number, language: Language, units: UnitSystem): string {
  if (!Number.isFinite(delta) || delta === 0) return "0 B";
  return (delta > 0 ? "+" : MINUS) + formatBytes(Math.abs(delta), language, units);
}

const locale = (language: Language) => (language === "nl" ? "nl-NL" : "en-GB");

// Making a date format costs about as much as a whole render of the chooser's options, so each
// kind is made once per language.
const formats = new Map<string, Intl.DateTimeFormat>();
function dateFormat(language: Language, kind: "day" | "dayYear" | "dayTime" | "time"): Intl.DateTimeFormat {
  const key = language + ":" + kind;
  let format = formats.get(key);
  if (!format) {
    const options: Intl.DateTimeFormatOptions =
      kind === "time" ? { hour: "2-digit", minute: "2-digit" } : { day: "numeric", month: "short" };
    if (kind === "dayYear" || kind === "dayTime") options.year = "numeric";
    if (kind === "dayTime") Object.assign(options, { hour: "2-digit", minute: "2-digit" });
    formats.set(key, (format = new Intl.DateTimeFormat(locale(language), options)));
  }
  return format;
}

/** When a snapshot was taken, at `seconds` since 1970: "12 dec" / "12 Dec", with the year when it is
 *  not this one's, or the time alone ("14:05") when it is today's. */
export function formatDay(seconds: number, language: Language, now = Date.now()): string {
  const date = new Date(seconds * 1000);
  const today = new Date(now);
  const sameYear = date.getFullYear() === today.getFullYear();
  const sameDay = sameYear && date.getMonth() === today.getMonth() && date.getDate() === today.getDate();
  return dateFormat(language, sameDay ? "time" : sameYear ? "day" : "dayYear").format(date);
}

/** Day and time of a snapshot, for the chooser: "12 dec 2026, 14:03". */
export function formatDayTime(seconds: number, language: Language): string {
  return dateFormat(language, "dayTime").format(new Date(seconds * 1000));
}
