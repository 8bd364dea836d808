import { defineConfig } from "vitest/config";

// End-to-end tests drive Debian's chromium against the built page in ui/dist.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // Shared CI machines can be slow; polls wait for the page rather than fail early.
    expect: { poll: { timeout: 10_000, interval: 50 } },
  },
});
