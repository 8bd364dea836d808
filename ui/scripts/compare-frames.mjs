#!/usr/bin/env node
// Paints every frame of the frame scenes (demo, synthetic slices; reveal, zoom, hover) with the
// chart's painter as it stands in a git revision (default: main) and as it stands in the tree,
// in headless Chromium, in the light and the dark theme, and compares the two canvases' pixels.
// Prints per phase: frames, frames that differ, the largest difference of one channel as read
// back (colour unpremultiplied, so one level of a faint pixel's stored colour reads as many),
// the same with the colour weighted by alpha (what it adds on screen), and the most pixels that
// differ in one frame (all, and by more than 2 weighted levels of 255).
// Exits 1 when a weighted difference exceeds --tolerance levels (default 3: the rounding of a
// layer copied over what lies beneath, at the edges of shapes).
//
//   node scripts/compare-frames.mjs [--ref REV] [--dpr 1|2] [--scenario demo|synthetic-300|synthetic-600] [--tolerance N]
import { join } from "node:path";
import { here, openHarness } from "./harness-page.mjs";
import { referencePainter } from "./reference-painter.mjs";

const arg = (name, fallback) => (process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : fallback);
const ref = arg("--ref", "main");
const dpr = Number(arg("--dpr", "1")) || 1;
const only = arg("--scenario", null);
const tolerance = Number(arg("--tolerance", "3"));

const { browser, page, close } = await openHarness({
  vite: {
    plugins: [referencePainter(ref)],
    // The page's entry is the compare harness, served under the measure page's name.
    resolve: { alias: { "./measure-frames.harness.ts": join(here, "compare-frames.harness.ts") } },
  },
  minify: false,
  viewport: { width: 1400, height: 700 },
  dpr,
});

let worst = 0;
try {
  console.log(`chromium ${browser.version()}, reference ${ref}, device pixel ratio ${dpr}`);
  console.log("scene              theme phase    frames differing maxChannel maxShown maxPixels >2");
  for (const name of ["demo", "synthetic-300", "synthetic-600"].filter((n) => !only || n === only)) {
    for (const theme of [0, 1]) {
      const result = await page.evaluate(([n, t, r]) => window.play(n, t, r), [name, theme, dpr]);
      for (const [phase, d] of Object.entries(result)) {
        worst = Math.max(worst, d.maxShown);
        console.log(
          `${name.padEnd(18)} ${(theme ? "dark" : "light").padEnd(5)} ${phase.padEnd(8)} ${String(d.frames).padStart(6)} ${String(d.differing).padStart(9)} ${String(d.maxChannel).padStart(10)} ${d.maxShown.toFixed(1).padStart(8)} ${String(d.maxPixels).padStart(9)} ${String(d.maxPixelsOver2).padStart(5)}`,
        );
      }
    }
  }
} finally {
  await close();
}
process.exit(worst > tolerance ? 1 : 0);
