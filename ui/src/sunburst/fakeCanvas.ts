// A 2D context that records what is painted, for the chart's tests (jsdom has no canvas).

export interface Painted {
  op: "fill" | "stroke" | "image";
  style: string;
  alpha: number;
  /** Subpaths of the path, each a list of [x, y] points (arcs by their ends). */
  paths: [number, number][][];
  source?: unknown;
}

export class FakeContext {
  fillStyle = "#000000";
  strokeStyle = "#000000";
  globalAlpha = 1;
  lineWidth = 1;
  lineJoin = "miter";
  miterLimit = 10;
  font = "10px sans-serif";
  textAlign = "start";
  textBaseline = "alphabetic";
  painted: Painted[] = [];
  /** Texts written, with where. */
  texts: { text: string; x: number; y: number; alpha: number }[] = [];
  clears = 0;
  private path: [number, number][][] = [];

  setTransform(): void {}
  clearRect(): void {
    this.clears++;
    this.painted = [];
    this.texts = [];
  }
  beginPath(): void {
    this.path = [];
  }
  moveTo(x: number, y: number): void {
    this.path.push([[x, y]]);
  }
  lineTo(x: number, y: number): void {
    this.path[this.path.length - 1].push([x, y]);
  }
  arc(cx: number, cy: number, r: number, s: number, e: number): void {
    if (this.path.length === 0) this.path.push([]);
    const sub = this.path[this.path.length - 1];
    sub.push([cx + r * Math.cos(s), cy + r * Math.sin(s)], [cx + r * Math.cos(e), cy + r * Math.sin(e)]);
  }
  closePath(): void {}
  fill(): void {
    this.painted.push({ op: "fill", style: String(this.fillStyle), alpha: this.globalAlpha, paths: this.path });
  }
  fillText(text: string, x: number, y: number): void {
    this.texts.push({ text, x, y, alpha: this.globalAlpha });
  }
  /** Every character 7 px wide. */
  measureText(text: string): { width: number } {
    return { width: Array.from(text).length * 7 };
  }
  /** Records the image as painted with no path; `source` is what was copied. */
  drawImage(source: unknown): void {
    this.painted.push({ op: "image", style: "", alpha: this.globalAlpha, paths: [], source });
  }
  stroke(): void {
    this.painted.push({ op: "stroke", style: String(this.strokeStyle), alpha: this.globalAlpha, paths: this.path });
  }
}
