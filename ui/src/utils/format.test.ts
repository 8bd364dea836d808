import { describe, expect, it } from "vitest";
import {
  formatBytes,
  formatBytesApart,
  formatCount,
  formatModified,
  formatPercent,
  middleEllipsis,
  unitBytes,
  unitSystemFor,
} from "./format";

const KB = 1024;
const MB = 1024 ** 2;
const GB = 1024 ** 3;

describe("formatBytes in Explorer's units", () => {
  it.each([
    [512, "512 B", "512 B"],
    [1023, "1.023 B", "1,023 B"],
    [1024, "1,0 KB", "1.0 KB"],
    [1536, "1,5 KB", "1.5 KB"],
    [10 * GB, "10,0 GB", "10.0 GB"],
    [150 * GB, "150 GB", "150 GB"],
    [99.96 * MB, "100,0 MB", "100.0 MB"],
    [100 * MB, "100 MB", "100 MB"],
    [1024 * MB - 1, "1.024 MB", "1,024 MB"],
    [GB, "1,0 GB", "1.0 GB"],
    [2048 * 1024 ** 5, "2.048 PB", "2,048 PB"],
    [0.5, "1 B", "1 B"],
    [0.4, "0 B", "0 B"],
    [0, "0 B", "0 B"],
    [-5, "0 B", "0 B"],
    [Infinity, "0 B", "0 B"],
    [NaN, "0 B", "0 B"],
    [1.05 * KB, "1,1 KB", "1.1 KB"],
    // A native total at its ceiling of 2^64 − 1 bytes arrives as 2^64; a sum on the page may pass it.
    [18446744073709551615, "meer dan 16.384 PB", "more than 16,384 PB"],
    [3 * 2 ** 63, "meer dan 16.384 PB", "more than 16,384 PB"],
    [2 ** 64 - 4096, "16.384 PB", "16,384 PB"],
    [2 ** 63, "8.192 PB", "8,192 PB"],
  ])("%s bytes → %s / %s", (bytes, nl, en) => {
    expect(formatBytes(bytes, "nl", "windows")).toBe(nl);
    expect(formatBytes(bytes, "en", "windows")).toBe(en);
  });
});

describe("formatBytes in decimal and binary units", () => {
  it.each([
    // [bytes, decimal (en), binary (en), decimal (nl)]
    [162_619_392, "163 MB", "155 MiB", "163 MB"],
    [512, "512 B", "512 B", "512 B"],
    [999, "999 B", "999 B", "999 B"],
    // A thousand bytes is a kB; in binary a value of four digits is shown in the next unit.
    [1000, "1.0 kB", "1.0 KiB", "1,0 kB"],
    [1023, "1.0 kB", "1.0 KiB", "1,0 kB"],
    [1024, "1.0 kB", "1.0 KiB", "1,0 kB"],
    [1536, "1.5 kB", "1.5 KiB", "1,5 kB"],
    // Just under a unit rolls over instead of reading "1,000 kB" or "1,008 KiB".
    [999_499, "999 kB", "976 KiB", "999 kB"],
    [999_500, "1.0 MB", "976 KiB", "1,0 MB"],
    [999_999, "1.0 MB", "977 KiB", "1,0 MB"],
    [1_023_999, "1.0 MB", "1.0 MiB", "1,0 MB"],
    [1_032_192, "1.0 MB", "1.0 MiB", "1,0 MB"],
    [1_048_575, "1.0 MB", "1.0 MiB", "1,0 MB"],
    [1_048_576, "1.0 MB", "1.0 MiB", "1,0 MB"],
    [999_999_999_999, "1.0 TB", "931 GiB", "1,0 TB"],
    // The digit rules stay: one decimal below 100, none from there, including 99.96 → "100.0".
    [99_960_000, "100.0 MB", "95.3 MiB", "100,0 MB"],
    [100 * 1024 ** 2 - 1, "105 MB", "100.0 MiB", "105 MB"],
    [100 * 1024 ** 2, "105 MB", "100 MiB", "105 MB"],
    [252e9, "252 GB", "235 GiB", "252 GB"],
    [73.5e9, "73.5 GB", "68.5 GiB", "73,5 GB"],
    [12_345_678_901_234, "12.3 TB", "11.2 TiB", "12,3 TB"],
    // Past the largest unit the value keeps growing in PB.
    [5e18, "5,000 PB", "4,441 PiB", "5.000 PB"],
    [0.5, "1 B", "1 B", "1 B"],
    [0, "0 B", "0 B", "0 B"],
    [-1, "0 B", "0 B", "0 B"],
    [NaN, "0 B", "0 B", "0 B"],
    // The native ceiling of 2^64 − 1 bytes.
    [2 ** 64, "more than 18,447 PB", "more than 16,384 PiB", "meer dan 18.447 PB"],
  ])("%s bytes → %s / %s / %s", (bytes, decimal, binary, dutch) => {
    expect(formatBytes(bytes, "en", "decimal")).toBe(decimal);
    expect(formatBytes(bytes, "en", "binary")).toBe(binary);
    expect(formatBytes(bytes, "nl", "decimal")).toBe(dutch);
  });

  it("is decided by the platform: Explorer's units on Windows, the choice on Linux", () => {
    expect(unitSystemFor("windows", "decimal")).toBe("windows");
    expect(unitSystemFor("windows", "binary")).toBe("windows");
    expect(unitSystemFor("linux", "decimal")).toBe("decimal");
    expect(unitSystemFor("linux", "binary")).toBe("binary");
    expect([unitBytes("decimal", 3), unitBytes("binary", 3), unitBytes("windows", 1)]).toEqual([1e9, 1024 ** 3, 1024]);
  });
});

describe("formatBytesApart", () => {
  const GiB = 1024 ** 3;
  it.each([
    // Sizes formatBytes already tells apart, and equal sizes, stay as formatBytes writes them.
    [10.4 * GiB, 12 * GiB, "en", ["10.4 GB", "12.0 GB"]],
    [5 * GiB, 5 * GiB, "en", ["5.0 GB", "5.0 GB"]],
    [900, 901, "en", ["900 B", "901 B"]],
    // One more decimal, two, or three.
    [10.41 * GiB, 10.43 * GiB, "nl", ["10,41 GB", "10,43 GB"]],
    [10.4 * GiB, 10.4 * GiB + 18.2 * 1024 ** 2, "en", ["10.40 GB", "10.42 GB"]],
    [512.3 * GiB, 512.4 * GiB, "en", ["512.3 GB", "512.4 GB"]],
    [3.2501 * GiB, 3.2504 * GiB, "en", ["3.2501 GB", "3.2504 GB"]],
    // Closer than three more decimals can show: whole bytes.
    [10 * GiB, 10 * GiB + 1, "nl", ["10.737.418.240 B", "10.737.418.241 B"]],
  ] as const)("%d and %d in %s", (a, b, language, want) => expect(formatBytesApart(a, b, language, "windows")).toEqual(want));

  it.each([
    [10.41e9, 10.43e9, "binary", ["9.70 GiB", "9.71 GiB"]],
    [10.41e9, 10.43e9, "decimal", ["10.41 GB", "10.43 GB"]],
    // Near a unit's end the extra decimals still roll over as formatBytes does.
    [999_999, 999_998, "decimal", ["999.999 kB", "999.998 kB"]],
    [999_600, 999_700, "decimal", ["999.6 kB", "999.7 kB"]],
  ] as const)("%d and %d in %s units", (a, b, units, want) => expect(formatBytesApart(a, b, "en", units)).toEqual(want));
});

describe("formatCount", () => {
  it.each([
    [0, "0", "0"],
    [2.5, "3", "3"],
    [999, "999", "999"],
    [1000, "1.000", "1,000"],
    [1284330, "1.284.330", "1,284,330"],
    [55620.4, "55.620", "55,620"],
  ])("%s → %s / %s", (n, nl, en) => {
    expect(formatCount(n, "nl")).toBe(nl);
    expect(formatCount(n, "en")).toBe(en);
  });
});

describe("formatPercent", () => {
  it.each([
    [0.005, "0,5%", "0.5%"],
    [0.0004, "0%", "0%"],
    [0.126, "13%", "13%"],
    [0.0096, "1%", "1%"],
    [1, "100%", "100%"],
    [0, "0%", "0%"],
    [0.0015, "0,2%", "0.2%"],
  ])("%s → %s / %s", (f, nl, en) => {
    expect(formatPercent(f, "nl")).toBe(nl);
    expect(formatPercent(f, "en")).toBe(en);
  });
});

describe("middleEllipsis", () => {
  it("leaves text of at most max characters alone", () => {
    expect(middleEllipsis("C:\\Users\\Veltrin\\X", 18)).toBe("C:\\Users\\Veltrin\\X");
    expect(middleEllipsis("", 18)).toBe("");
  });

  it("keeps ceil(0.4·(max−1)) characters before the ellipsis and the rest after it", () => {
    const text = "C:\\Users\\Veltrin\\Videos\\Drone";
    const short = middleEllipsis(text, 18);
    expect(short).toBe("C:\\User…deos\\Drone");
    expect(Array.from(short)).toHaveLength(18);
    expect(short.slice(0, 7)).toBe(text.slice(0, 7));
    expect(short[7]).toBe("…");
    expect(short.slice(8)).toBe(text.slice(-10));
  });

  it("shortens max + 1 characters to exactly max", () => {
    const text = "abcdefghijklmnopqrs"; // 19
    expect(middleEllipsis(text, 18)).toBe("abcdefg…jklmnopqrs");
  });

  it("never splits a character made of two code units", () => {
    const text = "😀".repeat(30);
    const short = middleEllipsis(text, 10);
    expect(Array.from(short)).toHaveLength(10);
    expect(short).toBe("😀".repeat(4) + "…" + "😀".repeat(5));
  });
});

describe("formatModified", () => {
  const now = new Date(2026, 11, 19, 15, 0);
  const at = (...parts: [number, number, number, number?, number?]) => new Date(...parts).getTime() / 1000;
  it.each([
    ["today: the time", at(2026, 11, 19, 9, 5), "09:05", "09:05"],
    ["today, just after midnight", at(2026, 11, 19, 0, 1), "00:01", "00:01"],
    ["yesterday: day and month", at(2026, 11, 18, 23, 59), "18 dec", "18 Dec"],
    ["earlier this year", at(2026, 2, 3), "3 mrt", "3 Mar"],
    ["later this year (a clock ahead)", at(2026, 11, 24), "24 dec", "24 Dec"],
    ["last year: month and year", at(2025, 11, 31), "dec 2025", "Dec 2025"],
    ["years ago", at(2019, 5, 1), "jun 2019", "Jun 2019"],
    ["unknown", 0, "", ""],
    ["not a number", Number.NaN, "", ""],
  ])("%s", (_, seconds, nl, en) => {
    expect(formatModified(seconds, "nl", now)).toBe(nl);
    expect(formatModified(seconds, "en", now)).toBe(en);
  });
});
