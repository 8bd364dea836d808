// A Vite plugin that serves the chart's painter (src/sunburst/arcCanvas.ts) as it stands in a git
// revision, for the frame scripts to set it beside, or in place of, the painter in the tree.
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const sunburst = join(here, "..", "src", "sunburst");
export const REFERENCE = "virtual:reference-arc-canvas";

/**
 * Serves `virtual:reference-arc-canvas` as the painter of `rev`, its relative imports pointed at
 * the tree's modules; with `replace`, the scripts' own import of the painter gets it too.
 */
export function referencePainter(rev, replace = false) {
  const text = execFileSync("git", ["show", `${rev}:ui/src/sunburst/arcCanvas.ts`], { cwd: here })
    .toString()
    .replace(/from "\.\/([^"]+)"/g, (_, p) => `from ${JSON.stringify(join(sunburst, p))}`)
    .replace(/from "\.\.\/([^"]+)"/g, (_, p) => `from ${JSON.stringify(join(sunburst, "..", p))}`);
  const id = "\0" + REFERENCE + ".ts";
  return {
    name: "reference-painter",
    enforce: "pre",
    resolveId(source, importer) {
      if (source === REFERENCE) return id;
      if (replace && source === "../src/sunburst/arcCanvas" && importer && dirname(importer) === here) return id;
      return null;
    },
    load: (loaded) => (loaded === id ? text : null),
  };
}
