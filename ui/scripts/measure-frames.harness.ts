// In-page harness for measure-frames.mjs: runs the chart's per-frame work (engine step, frame,
// and the canvas painting of the view) on real animation frames and times each frame.
// The page's own stylesheet, so that style and paint cost what they cost there.
import "../src/index.css";
import { ArcCanvas } from "../src/sunburst/arcCanvas";
import { placeLabels } from "../src/sunburst/arcLabels";
import { LabelCanvas } from "../src/sunburst/labelCanvas";
import { SunburstEngine, geometry } from "../src/sunburst/engine";
import { scene } from "./frame-scenes";

const SIZE = 640;
const LINE = "#f1f5f9";
const NO_GLOW = new Map<string, number>();

interface Run {
  frames: number;
  /** The chart's script per frame: engine step, frame and painting. */
  medianMs: number;
  p95Ms: number;
  maxMs: number;
  /** That script plus the style recalculation and layout it causes, forced at the end of the callback. */
  layoutMedianMs: number;
  layoutP95Ms: number;
  maxArcs: number;
  /** Frames whose gap to the previous one exceeded 20 ms (missed a 60 Hz beat). */
  lateFrames: number;
  /** Mean ms per frame of the engine's step, its frame and the painting calls. */
  parts: number[];
}

/** Side of the box the labels' canvas covers, around the chart. */
const BOX = 900;

function surface(): [HTMLCanvasElement, HTMLCanvasElement] {
  document.body.replaceChildren();
  const canvas = document.createElement("canvas");
  canvas.style.width = canvas.style.height = SIZE + "px";
  const over = document.createElement("canvas");
  over.style.cssText = `position:absolute;left:0;top:0;width:${BOX}px;height:${BOX}px;pointer-events:none`;
  canvas.style.cssText += `;position:absolute;left:${(BOX - SIZE) / 2}px;top:${(BOX - SIZE) / 2}px`;
  document.body.append(canvas, over);
  return [canvas, over];
}

const FONT = "600 12px Plus Jakarta Sans Variable, sans-serif";
const nameOf = (engine: SunburstEngine) => (key: string) => {
  const n = engine.nodes.get(key);
  return n && n.id !== null ? n.name : null;
};

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/**
 * Runs the view's frame loop until the engine rests, timing per frame the chart's script and,
 * by reading the layer's bounding box right after it, the style and layout that script causes.
 * Paint, commit and raster come later in the frame; the trace mode of measure-frames.mjs counts them.
 */
function loop(engine: SunburstEngine, arcs: ArcCanvas, layer: HTMLElement, labels: LabelCanvas): Promise<Run> {
  console.timeStamp("phase-start");
  return new Promise((resolve) => {
    const script: number[] = [];
    const laidOut: number[] = [];
    let last = 0;
    let maxArcs = 0;
    let late = 0;
    const g = geometry(SIZE);
    const parts = [0, 0, 0];
    const draw = (now: number) => {
      const t0 = performance.now();
      const dt = last === 0 ? 1 / 60 : Math.min(0.033, Math.max(0.001, (now - last) / 1000));
      if (last !== 0 && now - last > 20) late++;
      last = now;
      const moving = engine.step(dt, now);
      const t1 = performance.now();
      const frame = engine.frame(g, now);
      const t2 = performance.now();
      arcs.resize(SIZE, devicePixelRatio);
      arcs.paint(frame, engine.freeArc(g), { dark: false, line: LINE, glow: NO_GLOW });
      labels.resize(BOX, BOX, devicePixelRatio);
      labels.setFont(FONT);
      const named = placeLabels(frame, nameOf(engine), g, { halfWidth: BOX / 2, halfHeight: BOX / 2 }, labels);
      labels.paint(named, { colour: "#0f172b", font: FONT });
      const t3 = performance.now();
      layer.getBoundingClientRect();
      const t4 = performance.now();
      script.push(t3 - t0);
      laidOut.push(t4 - t0);
      parts[0] += t1 - t0; parts[1] += t2 - t1; parts[2] += t3 - t2;
      maxArcs = Math.max(maxArcs, frame.length);
      if (moving && script.length < 600) {
        requestAnimationFrame(draw);
        return;
      }
      console.timeStamp("phase-end");
      const ss = [...script].sort((a, b) => a - b);
      const ls = [...laidOut].sort((a, b) => a - b);
      resolve({
        frames: script.length,
        medianMs: quantile(ss, 0.5),
        p95Ms: quantile(ss, 0.95),
        maxMs: ss[ss.length - 1],
        layoutMedianMs: quantile(ls, 0.5),
        layoutP95Ms: quantile(ls, 0.95),
        maxArcs,
        lateFrames: late,
        parts: parts.map((p) => +(p / script.length).toFixed(2)),
      });
    };
    requestAnimationFrame(draw);
  });
}

async function scenario(name: string): Promise<Record<string, Run>> {
  const [layer, over] = surface();
  const arcs = new ArcCanvas(layer);
  const labels = new LabelCanvas(over);
  const engine = new SunburstEngine();
  const out: Record<string, Run> = {};
  for (const phase of scene(name)) {
    phase.start(engine, performance.now());
    out[phase.name] = await loop(engine, arcs, layer, labels);
  }
  return out;
}

(window as unknown as { measure: typeof scenario }).measure = scenario;
document.title = "ready";
