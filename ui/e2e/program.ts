// The native program for the browser-mode tests: where it is, and `tallyroot --serve` started on
// a free port with its address read from standard output.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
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

/** Starts `tallyroot --serve --port 0 ...args` with its data under `dataHome` and no display. */
export async function startServe(dataHome: string, args: string[] = []): Promise<Served> {
  if (!program) throw new Error("no tallyroot build found");
  const child = spawn(program, ["--serve", "--port", "0", ...args], {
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
    child.on("exit", (code) => fail(new Error(`tallyroot --serve ended with ${code}: ${out}`)));
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill("SIGTERM");
    await new Promise((ok) => child.once("exit", ok));
  };
  return { child, address, stop };
}
