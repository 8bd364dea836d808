// The brightening of the arc under the pointer: it comes on over 150 ms and goes off as fast
// when the pointer moves on, with the "ease" curve of a style transition.

export const GLOW_MS = 150;

/** cubic-bezier(0.25, 0.1, 0.25, 1), the "ease" timing function. */
export function ease(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const bx = (u: number) => 3 * u * (1 - u) * (1 - u) * 0.25 + 3 * u * u * (1 - u) * 0.25 + u * u * u;
  const by = (u: number) => 3 * u * (1 - u) * (1 - u) * 0.1 + 3 * u * u * (1 - u) + u * u * u;
  // x(u) rises monotonically: bisect for the u with x(u) = t.
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 20; i++) {
    const mid = (lo + hi) / 2;
    if (bx(mid) < t) lo = mid;
    else hi = mid;
  }
  return by((lo + hi) / 2);
}

export class HoverGlow {
  /** Progress of each arc's brightening, 0 to 1, linear in time. */
  private readonly progress = new Map<string, number>();
  private on: string | null = null;
  /** The eased level of every arc that is brightened at all, as the painter reads it. */
  readonly levels = new Map<string, number>();

  /** The arc that brightens now (the others fade); none for no arc. */
  set(key: string | null): void {
    this.on = key;
    if (key !== null && !this.progress.has(key)) this.progress.set(key, 0);
  }

  /** Advances by `dt` seconds; true while some brightening still changes. */
  step(dt: number): boolean {
    const d = (dt * 1000) / GLOW_MS;
    let changing = false;
    this.levels.clear();
    for (const [key, p] of this.progress) {
      const next = key === this.on ? Math.min(1, p + d) : Math.max(0, p - d);
      if (next === 0 && key !== this.on) {
        this.progress.delete(key);
        continue;
      }
      this.progress.set(key, next);
      this.levels.set(key, ease(next));
      if (next !== (key === this.on ? 1 : 0)) changing = true;
    }
    return changing;
  }
}
