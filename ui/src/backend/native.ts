// The native backend, loaded on demand only when the host's bridge object is present.
import type { HostBridge } from "./bridge";
import type { Backend } from "./types";
import { createNativeBackend } from "./nativeClient";

export const nativeBackend: Backend = createNativeBackend(window.tallyrootHost as HostBridge);
