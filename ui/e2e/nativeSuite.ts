// One test file's real program in a browser: a temporary work folder, `tallyroot --serve` started
// on it (its data under work/data) and one Chromium, all ended after the file's tests.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { launchBrowser } from "./helpers";
import { program, startServe, type ServeOptions, type Served } from "./program";

export interface NativeSuite {
  /** The temporary folder of this file's tests. */
  work: string;
  /** Where the program keeps its data: XDG_DATA_HOME, so its trash too. */
  data: string;
  served: Served;
  address: URL;
  browser: Browser;
}

export interface NativeSuiteOptions extends ServeOptions {
  /** Writes the file's fixture into the work folder before the program starts. */
  prepare?: (work: string) => void;
  /** The program's arguments after --serve --port 0. */
  args?: (work: string) => string[];
  /** How long the start may take (a first Wine start is slow). */
  timeout?: number;
}

/** Registers the start and the end around one test file; nothing starts without a program. */
export function nativeSuite(name: string, options: NativeSuiteOptions = {}): NativeSuite {
  const suite = {} as NativeSuite;
  const runnable = options.command ? options.command.length > 0 : program !== undefined;
  beforeAll(async () => {
    if (!runnable) return;
    suite.work = mkdtempSync(join(tmpdir(), `tallyroot-${name}-`));
    suite.data = join(suite.work, "data");
    mkdirSync(suite.data);
    options.prepare?.(suite.work);
    suite.served = await startServe(suite.data, options.args?.(suite.work) ?? [], options);
    suite.address = suite.served.address;
    suite.browser = await launchBrowser();
  }, options.timeout);
  afterAll(async () => {
    await suite.browser?.close();
    await suite.served?.stop();
    if (suite.work) rmSync(suite.work, { recursive: true, force: true });
  });
  return suite;
}
