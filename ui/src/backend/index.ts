// Picks the page's backend once: the native one when the host is present, else the demo.
import type { Backend } from "./types";
import { createDemoBackend } from "./demo";

const hostPresent = typeof window !== "undefined" && window.tallyrootHost !== undefined;

export async function loadBackend(): Promise<Backend> {
  if (hostPresent) {
    const { nativeBackend } = await import("./native");
    return nativeBackend;
  }
  return createDemoBackend();
}
