import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
      setupFiles: ["./test/setup.ts"],
      restoreMocks: true,
      // The whole suite shares the machine with the native suites in one CTest run.
      testTimeout: 20_000,
    },
  }),
);
