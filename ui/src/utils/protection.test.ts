import { describe, expect, it } from "vitest";
import { joinPath, stripTrailingSeparators } from "./paths";
import { isProtectedPath } from "./protection";

describe("isProtectedPath on Windows", () => {
  it.each([
    ["C:", true],
    ["c:\\", true],
    ["C:\\\\", false],
    ["C:\\Windows", true],
    ["C:\\windows\\Temp", true],
    ["C:\\WindowsApps", false],
    ["D:\\Windows\\System32", true],
    ["C:\\Program Files", true],
    ["C:\\Program Files (x86)", true],
    ["C:\\Program Files\\Adobe", false],
    ["C:\\ProgramData", true],
    ["C:\\ProgramData\\Cache", false],
    ["C:\\Users", false],
    ["C:\\Users\\Veltrin", true],
    ["C:\\Users\\Veltrin\\Videos", false],
    ["D:\\$Recycle.Bin", true],
    ["D:\\$RECYCLE.BIN\\S-1-5", true],
    ["D:\\$Recycle.Bins", false],
    ["/", true],
    ["C:\\Data", false],
  ])("%s → %s", (path, expected) => {
    expect(isProtectedPath(path, "windows")).toBe(expected);
  });
});

describe("isProtectedPath on Linux", () => {
  it.each([
    ["/", true],
    ["/usr", true],
    ["/usr/share/doc", true],
    ["/etc/", true],
    ["/usrlocal", false],
    ["/home", true],
    ["/home/veltrin", true],
    ["/home/veltrin/", true],
    ["/home/veltrin/Videos", false],
    ["/var", true],
    ["/var/log", true],
    ["/var/log/old.log", false],
    ["/var/lib", true],
    ["/var/lib/dpkg/status", true],
    ["/var/library", false],
    ["/tmp", true],
    ["/tmp/x", false],
    ["/opt/app", false],
    ["/data/.Trash-1000", true],
    ["/data/.Trash-1000/files/a", true],
    ["/data/.Trash", true],
    ["/home/veltrin/.local/share/Trash/files/x", true],
    ["/home/veltrin/.Trashcan", false],
    ["/USR", false],
    ["C:\\Windows", false],
  ])("%s → %s", (path, expected) => {
    expect(isProtectedPath(path, "linux")).toBe(expected);
  });
});

describe("paths", () => {
  it.each([
    [["C:\\", "Users", "Veltrin"], "windows", "C:\\Users\\Veltrin"],
    [["C:\\Data\\", "a"], "windows", "C:\\Data\\a"],
    [["/", "usr"], "linux", "/usr"],
    [["/home/v/", "a", "b"], "linux", "/home/v/a/b"],
    [["/srv", "back\\slash"], "linux", "/srv/back\\slash"],
    [[], "windows", ""],
  ] as const)("joinPath %o on %s", (parts, platform, expected) => {
    expect(joinPath(parts, platform)).toBe(expected);
  });

  it.each([
    ["C:\\", "windows", "C:"],
    ["\\", "windows", "\\"],
    ["/", "linux", "/"],
    ["/media/usb/", "linux", "/media/usb"],
    ["D:\\Data", "windows", "D:\\Data"],
  ] as const)("stripTrailingSeparators %s", (path, platform, expected) => {
    expect(stripTrailingSeparators(path, platform)).toBe(expected);
  });
});
