import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

/**
 * The program's version, set once in project() of the top CMakeLists.txt: as scripts/build-ui.sh
 * passes it (TALLYROOT_VERSION), else read there; "0.0.0" when neither gives one.
 */
function programVersion(): string {
  const fromEnv = process.env.TALLYROOT_VERSION;
  if (fromEnv) return fromEnv;
  try {
    const cmake = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
    return /^\s*project\s*\(\s*\S+\s+VERSION\s+([0-9][0-9.]*)/im.exec(cmake)?.[1] ?? "0.0.0";
  } catch {
    return "0.0.0";
  }
}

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

/**
 * Tailwind's plugin maps the stylesheet it generates only when the resolved config's
 * css.devSourcemap is on; without that map the bundler warns that the source maps are broken.
 * Vite 8 deprecates setting that option in the config (it reads dev.sourcemap.css, which the
 * plugin does not), so it is switched on in the resolved config, before the plugin reads it.
 */
function mapTailwindOutput(): Plugin {
  return {
    name: "tallyroot:map-tailwind-output",
    configResolved(config) {
      (config.css as { devSourcemap?: boolean }).devSourcemap = true;
    },
  };
}

export default defineConfig({
  // The page is served from tallyroot://app/ and from http://127.0.0.1:PORT/, so every URL is relative.
  base: "./",
  plugins: [mapTailwindOutput(), react(), tailwindcss()],
  define: {
    __APP_VERSION__: JSON.stringify(programVersion()),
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
