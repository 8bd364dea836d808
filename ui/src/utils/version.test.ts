import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_VERSION } from "./version";

describe("the version stamp", () => {
  it("is the program's version from project() in the top CMakeLists.txt", () => {
    const cmake = readFileSync(resolve(process.cwd(), "../CMakeLists.txt"), "utf8") // the suites run in ui/;
    const project = /^project\(tallyroot VERSION (\S+)/m.exec(cmake)?.[1];
    expect(project).toMatch(/^\d+\.\d+\.\d+$/);
    expect(APP_VERSION).toBe(project);
  });
});
