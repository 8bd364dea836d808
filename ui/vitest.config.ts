import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

// Node 25 and later have a localStorage of their own, which is undefined unless it is given a
// file, and it stands in front of jsdom's: the suites' workers run without it where Node has it.
const withoutNodeStorage = process.allowedNodeEnvironmentFlags.has("--no-experimental-webstorage")
  ? ["--no-experimental-webstorage"]
  : [];

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
      setupFiles: ["./test/setup.ts"],
      restoreMocks: true,
      execArgv: withoutNodeStorage,
      // The whole suite shares the machine with the native suites in one CTest run.
      testTimeout: 20_000,
    },
  }),
);
