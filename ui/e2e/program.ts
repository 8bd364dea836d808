// The native program for the browser-mode tests: where it is, `tallyroot --serve` started on
// a free port with its address read from standard output, and the hashes of a folder's files.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

/** The program under test: TALLYROOT_BIN (set by CTest), else a build in the usual places. */
export const program: string | undefined =
  process.env.TALLYROOT_BIN ??
  ["release", "debug", "host-dev"]
    .map((build) => resolve(here, "../../build", build, "src/tallyroot"))
    .find((candidate) => existsSync(candidate));

export interface Served {
  child: ChildProcess;
  /** The printed address, token included. */
  address: URL;
  stop(): Promise<void>;
}

export interface ServeOptions {
  /** The program and the arguments before its own: `tallyroot` itself unless given (a Wine starter
   *  and the Windows program, say). */
  command?: string[];
  /** How the server is asked to end: SIGTERM unless given (Wine hands SIGINT on as Ctrl+C). */
  stopSignal?: NodeJS.Signals;
}

/** Starts `tallyroot --serve --port 0 ...args` with its data under `dataHome` and no display. */
export async function startServe(dataHome: string, args: string[] = [], options: ServeOptions = {}): Promise<Served> {
  const [file, ...before] = options.command ?? (program ? [program] : []);
  if (!file) throw new Error("no tallyroot build found");
  const child = spawn(file, [...before, "--serve", "--port", "0", ...args], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, DISPLAY: "", WAYLAND_DISPLAY: "" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const address = await new Promise<URL>((ok, fail) => {
    let out = "";
    child.stdout!.on("data", (c: Buffer) => {
      out += c.toString();
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m) ok(new URL(m[0]));
    });
    child.on("exit", (code) => fail(new Error(`${file} --serve ended with ${code}: ${out}`)));
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill(options.stopSignal ?? "SIGTERM");
    await new Promise((ok) => child.once("exit", ok));
  };
  return { child, address, stop };
}

/** Every file below `root` with the SHA-256 of its bytes. */
export function fileHashes(root: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else out[relative(root, full)] = createHash("sha256").update(readFileSync(full)).digest("hex");
    }
  };
  walk(root);
  return out;
}
