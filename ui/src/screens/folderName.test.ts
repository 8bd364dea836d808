import { describe, expect, it } from "vitest";
import type { Platform } from "../utils/texts";
import { folderName } from "./folderName";

describe("folderName", () => {
  it.each<[string, Platform, string]>([
    ["/home/someone/projects", "linux", "projects"],
    ["/home/someone/projects/", "linux", "projects"],
    ["/", "linux", "/"],
    ["//", "linux", "//"],
    ["/srv/back\\slash", "linux", "back\\slash"],
    ["C:\\", "windows", "C:\\"],
    ["C:\\Users\\Veltrin", "windows", "Veltrin"],
    ["C:\\Users\\", "windows", "Users"],
    ["D:/data/fotos", "windows", "fotos"],
    ["\\\\server\\share", "windows", "share"],
    ["saved scan", "windows", "saved scan"],
  ])("%s on %s is %s", (path, platform, name) => {
    expect(folderName(path, platform)).toBe(name);
  });
});
