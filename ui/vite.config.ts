import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")) as { version?: string };

/** Short revision of the checkout the page is built from; "dev" outside git. */
function buildStamp(): string {
  const fromEnv = process.env.TALLYROOT_BUILD;
  if (fromEnv) return fromEnv;
  try {
    return execFileSync("git", ["rev-parse", "--short=10", "HEAD"], { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim() || "dev";
  } catch {
    return "dev";
  }
}

export default defineConfig({
  // The page is served from tallyroot://app/ and from http://127.0.0.1:PORT/, so every URL is relative.
  base: "./",
  plugins: [react(), tailwindcss()],
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version ?? "0.0.0"),
    __APP_BUILD__: JSON.stringify(buildStamp()),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: true,
    target: "es2022",
    // Fonts stay files (the host serves them); nothing is inlined as data URLs.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
