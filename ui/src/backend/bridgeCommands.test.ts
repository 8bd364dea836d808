import { describe, expect, it } from "vitest";
// The native command table's own description, checked against the table by the native suite.
import table from "./bridgeCommands.json";
import { BRIDGE_ERRORS } from "./errors";
import { BRIDGE_COMMANDS, HOST_COMMANDS } from "./types";

describe("the page's copy of the native command table", () => {
  it("names every command the table has, and no other, with the same arguments", () => {
    expect(Object.keys(BRIDGE_COMMANDS).sort()).toEqual(Object.keys(table.commands).sort());
    expect(BRIDGE_COMMANDS).toEqual(table.commands);
  });

  it("keeps the host's own commands apart from the table's", () => {
    for (const name of Object.keys(HOST_COMMANDS)) expect(table.commands).not.toHaveProperty(name);
  });

  it("compares errors with the texts the native side sends", () => {
    expect(BRIDGE_ERRORS).toEqual(table.errors);
  });
});
