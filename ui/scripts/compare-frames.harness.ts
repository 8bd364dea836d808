// In-page harness for compare-frames.mjs: plays each scene frame by frame and paints every frame
// with two painters, the reference one and the one in the tree, each on a canvas of its own, then
// compares their pixels.
import { ArcCanvas } from "../src/sunburst/arcCanvas";
import { ArcCanvas as ReferenceCanvas } from "virtual:reference-arc-canvas";
import { SunburstEngine, geometry } from "../src/sunburst/engine";
import { HoverGlow } from "../src/sunburst/hoverGlow";
import { scene } from "./frame-scenes";

const SIZE = 640;
const STEP_MS = 1000 / 60;
const THEMES = [
  { dark: false, line: "#f1f5f9" },
  { dark: true, line: "#020618" },
];

interface Painter {
  resize(size: number, dpr: number): void;
  paint(...args: Parameters<ArcCanvas["paint"]>): void;
}

interface Diff {
  frames: number;
  /** Frames with any pixel that differs. */
  differing: number;
  /** Largest difference of one channel of one pixel, as read back (colour unpremultiplied). */
  maxChannel: number;
  /** The same with the colour channels weighted by alpha, as they show over what lies beneath. */
  maxShown: number;
  /** Most pixels that differ in one frame, and in how many of them by more than 2 weighted levels. */
  maxPixels: number;
  maxPixelsOver2: number;
}

function canvas(): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.style.width = c.style.height = SIZE + "px";
  document.body.append(c);
  return c;
}

function compare(a: HTMLCanvasElement, b: HTMLCanvasElement, d: Diff): void {
  d.frames++;
  if (a.width !== b.width || a.height !== b.height) {
    d.differing++;
    d.maxChannel = 255;
    d.maxPixels = Math.max(d.maxPixels, a.width * a.height);
    return;
  }
  const pa = a.getContext("2d")!.getImageData(0, 0, a.width, a.height).data;
  const pb = b.getContext("2d")!.getImageData(0, 0, b.width, b.height).data;
  let pixels = 0;
  let over2 = 0;
  for (let i = 0; i < pa.length; i += 4) {
    let raw = 0;
    for (let c = 0; c < 4; c++) raw = Math.max(raw, Math.abs(pa[i + c] - pb[i + c]));
    if (raw === 0) continue;
    pixels++;
    if (raw > d.maxChannel) d.maxChannel = raw;
    // What the pixel adds on screen: its colour channels weighted by its alpha.
    let shown = Math.abs(pa[i + 3] - pb[i + 3]);
    for (let c = 0; c < 3; c++) shown = Math.max(shown, Math.abs(pa[i + c] * pa[i + 3] - pb[i + c] * pb[i + 3]) / 255);
    if (shown > d.maxShown) d.maxShown = shown;
    if (shown > 2) over2++;
  }
  if (pixels > 0) d.differing++;
  d.maxPixels = Math.max(d.maxPixels, pixels);
  d.maxPixelsOver2 = Math.max(d.maxPixelsOver2, over2);
}

/**
 * Plays a scene in one theme. Each phase runs until the engine and the glow rest, then two more
 * frames at rest; the last phase ends with a frame in the other theme and one at another size.
 */
function play(name: string, theme: number, dpr: number): Record<string, Diff> {
  document.body.replaceChildren();
  const ca = canvas();
  const cb = canvas();
  const painters: [Painter, HTMLCanvasElement][] = [
    [new ReferenceCanvas(ca), ca],
    [new ArcCanvas(cb), cb],
  ];
  const engine = new SunburstEngine();
  const glow = new HoverGlow();
  const out: Record<string, Diff> = {};
  let now = 1000;
  let size = SIZE;
  let style = THEMES[theme];
  const frame = (d: Diff) => {
    const g = geometry(size);
    const arcs = engine.frame(g, now);
    const free = engine.freeArc(g);
    for (const [p] of painters) {
      p.resize(size, dpr);
      p.paint(arcs, free, { ...style, glow: glow.levels });
    }
    compare(ca, cb, d);
  };
  const phases = scene(name);
  phases.forEach((phase, k) => {
    const d: Diff = { frames: 0, differing: 0, maxChannel: 0, maxShown: 0, maxPixels: 0, maxPixelsOver2: 0 };
    out[phase.name] = d;
    phase.start(engine, now);
    glow.set(engine.hoverKey);
    for (let i = 0; i < 600; i++) {
      now += STEP_MS;
      const moving = engine.step(STEP_MS / 1000, now);
      const glowing = glow.step(STEP_MS / 1000);
      frame(d);
      if (!moving && !glowing) break;
    }
    frame(d);
    frame(d);
    if (k === phases.length - 1) {
      style = THEMES[1 - theme];
      frame(d);
      size = SIZE - 40;
      frame(d);
    }
  });
  return out;
}

(window as unknown as { play: typeof play }).play = play;
document.title = "ready";
