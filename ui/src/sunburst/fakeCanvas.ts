// A 2D context that records what is painted, for the chart's tests (jsdom has no canvas).

export interface Painted {
  op: "fill" | "stroke";
  style: string;
  alpha: number;
  /** Subpaths of the path, each a list of [x, y] points (arcs by their ends). */
  paths: [number, number][][];
}

export class FakeContext {
  fillStyle = "#000000";
  strokeStyle = "#000000";
  globalAlpha = 1;
  lineWidth = 1;
  lineJoin = "miter";
  miterLimit = 10;
  painted: Painted[] = [];
  clears = 0;
  private path: [number, number][][] = [];

  setTransform(): void {}
  clearRect(): void {
    this.clears++;
    this.painted = [];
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
    const sub = this.path[this.path.length - 1];
    sub.push([cx + r * Math.cos(s), cy + r * Math.sin(s)], [cx + r * Math.cos(e), cy + r * Math.sin(e)]);
  }
  closePath(): void {}
  fill(): void {
    this.painted.push({ op: "fill", style: String(this.fillStyle), alpha: this.globalAlpha, paths: this.path });
  }
  stroke(): void {
    this.painted.push({ op: "stroke", style: String(this.strokeStyle), alpha: this.globalAlpha, paths: this.path });
  }
}
