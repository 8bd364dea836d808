// The computing core of the ring chart. No drawing, no DOM, no React.
//
// Every node has one fixed place in a global space [0, 1] (the whole scan is one turn).
// Zooming only moves the view window (view.x0..view.x1, depth view.d) with a spring; since
// every arc is drawn relative to that window, all arcs glide to their new places by
// themselves. Per node the engine springs the two arc edges, visibility, hover lift and
// dimming, and it runs the reveal sweep after a scan.

import { RINGS, TAU, ringRadii, type Geometry } from "./geometry";
import { ArcFrame, FreeArc, nodeKey, restKey, type NodeFields, type SNode, type SliceNode, type ViewWindow } from "./frameTypes";
import { MAX_CATCH_UP_S, SPRING_STEP, integrate, stepVelocity } from "./spring";

export { RINGS, TAU, arcPath, geometry, ringRadii, type Geometry } from "./geometry";

export const FETCH_DEPTH = RINGS + 1;
export const MIN_USED_FRACTION = 0.02;
export const HOVER_DIM = 0.55;
export const HOVER_LIFT_PX = 6;
export const REVEAL_SWEEP_MS = 650;
export const REVEAL_LEVEL_MS = 110;
export const REVEAL_GROW_MS = 300;

/** Keeps the frame loop alive for this long after an arc's reveal has started. */
const REVEAL_TAIL_MS = 400;

/** How a new chart appears: the timings of its sweep, and whether its arcs also fade in by spring. */
export interface Entrance {
  sweepMs: number;
  levelMs: number;
  growMs: number;
  tailMs: number;
  fade: boolean;
}
/**
 * The full entrance, and a short one with the same sweep for a result that is there the moment
 * the window opens (a folder named at the start): there the sweep would only hold the answer back.
 * In the short one each arc fades in as it grows, not also by its visibility spring.
 */
export const ENTRANCES = {
  full: { sweepMs: REVEAL_SWEEP_MS, levelMs: REVEAL_LEVEL_MS, growMs: REVEAL_GROW_MS, tailMs: REVEAL_TAIL_MS, fade: true },
  // The tail is no shorter than the growth: the loop must not rest on a half-grown arc.
  short: { sweepMs: 90, levelMs: 12, growMs: 70, tailMs: 70, fade: false },
} as const satisfies Record<string, Entrance>;

const SOFT = { stiffness: 170, damping: 26 };
const SNAPPY = { stiffness: 420, damping: 32 };
/**
 * Where the hover's lift and dimming come to rest: a thousandth of the lift is 0.006 px and of
 * the opacity a quarter of one step in 255, neither of which shows, and the highlight then rests
 * some 300 ms sooner than at the positions' finer mark, with that many fewer frames painted.
 */
const HOVER_REST_NEAR = 0.001;

export * from "./frameTypes";
export { SPRING_STEP, springStep } from "./spring";

const clampUsed = (f: number): number =>
  Number.isFinite(f) ? Math.min(1, Math.max(MIN_USED_FRACTION, f)) : 1;


export class SunburstEngine {
  nodes = new Map<string, SNode>();
  rootKey: string | null = null;
  focusKey: string | null = null;
  hoverKey: string | null = null;
  usedFraction = 1;
  view: ViewWindow = { x0: 0, x1: 1, d: 0, v0: 0, v1: 0, vd: 0 };
  reducedMotion = false;
  fetchDepth = FETCH_DEPTH;

  private seen = new Set<string>();
  private now = 0;
  private reveal = false;
  private entrance: Entrance = ENTRANCES.full;
  /**
   * How far, in seconds (less than one step), the springs have been advanced past the
   * frame's time. `frame` draws every spring that far back along its last step, which is
   * where the spring stood at the frame's time.
   */
  private ahead = 0;
  private moving = false;

  setUsedFraction(f: number): void {
    this.usedFraction = clampUsed(f);
  }

  reset(root: SliceNode, usedFraction: number, now: number, entrance: keyof typeof ENTRANCES = "full"): void {
    this.entrance = ENTRANCES[entrance];
    this.nodes.clear();
    this.rootKey = this.focusKey = nodeKey(root.id);
    this.hoverKey = null;
    this.usedFraction = clampUsed(usedFraction);
    this.view = { x0: 0, x1: 1, d: 0, v0: 0, v1: 0, vd: 0 };
    this.ingest(root, 0, now, true);
  }

  /** Merges a slice whose top node lies at absolute depth `D`. */
  ingest(slice: SliceNode, D: number, now: number, reveal = false): void {
    const fKey = nodeKey(slice.id);
    const isRoot = fKey === this.rootKey;
    let f = this.nodes.get(fKey);
    let parentKey = f ? f.parentKey : null;
    let a0 = 0;
    let a1 = 1;
    if (f) {
      a0 = f.x0;
      a1 = f.x1;
    } else if (!isRoot) {
      // A top node without a place: a folder opened from the list whose arc was merged
      // into its parent's rest block. When the parent is the focus, the folder takes the
      // rest block's span, so the zoom glides into it like any other. Otherwise nothing
      // held relates to it: start over with this slice alone, so no stale arc of an
      // earlier slice is drawn beside it.
      const focus = this.focusKey ? this.nodes.get(this.focusKey) : undefined;
      const rest = focus && focus.id !== null ? this.nodes.get(restKey(focus.id)) : undefined;
      if (focus && rest && rest.alive && D === focus.depth + 1) {
        parentKey = focus.key;
        a0 = rest.x0;
        a1 = rest.x1;
      } else {
        this.nodes.clear();
        this.hoverKey = null;
        this.view = { x0: 0, x1: 1, d: D, v0: 0, v1: 0, vd: 0 };
      }
    }
    if (isRoot) a1 = this.usedFraction;

    this.seen.clear();
    this.now = now;
    this.reveal = reveal;
    this.place(slice, D, D, a0, a1, parentKey);

    if (isRoot) {
      f = this.nodes.get(fKey)!;
      f.x0 = f.dx0 = 0;
      f.x1 = f.dx1 = 1;
      f.vx0 = f.vx1 = 0;
    }
    this.dropUnseen(fKey, isRoot, D + this.fetchDepth);
  }

  setFocus(key: string): void {
    const f = this.nodes.get(key);
    if (!f) return;
    this.focusKey = key;
    this.hoverKey = null;
    // A folder that takes no room has no span to glide into: the view goes there at once.
    if (this.reducedMotion || f.x1 - f.x0 < 1e-12) this.view = { x0: f.x0, x1: f.x1, d: f.depth, v0: 0, v1: 0, vd: 0 };
  }

  /**
   * Advances the springs over `dt` seconds, the time since the previous frame, in whole
   * steps of `SPRING_STEP`; true while anything still moves.
   */
  step(dt: number, now: number): boolean {
    const focus = this.focusKey ? this.nodes.get(this.focusKey) : undefined;
    if (!focus) return false;
    if (this.reducedMotion) {
      this.ahead = 0;
      return (this.moving = this.advance(focus, 0, now));
    }
    const elapsed = Number.isFinite(dt) ? Math.min(MAX_CATCH_UP_S, Math.max(0, dt)) : SPRING_STEP;
    // The tolerance keeps a frame of exactly one step, summed in floating point, to one step.
    let steps = Math.max(0, Math.ceil((elapsed - this.ahead) / SPRING_STEP - 1e-6));
    // From rest, a new target moves at once.
    if (steps === 0 && !this.moving) steps = 1;
    for (let i = 0; i < steps; i++) this.moving = this.advance(focus, SPRING_STEP, now);
    this.ahead = this.moving ? Math.max(0, this.ahead + steps * SPRING_STEP - elapsed) : 0;
    return this.moving;
  }

  /** One step of `dt` seconds of every spring; true while anything still moves. */
  private advance(focus: SNode, dt: number, now: number): boolean {
    const rm = this.reducedMotion;
    const v = this.view;
    let moving = false;

    if (rm) {
      v.x0 = focus.x0; v.x1 = focus.x1; v.d = focus.depth;
      v.v0 = v.v1 = v.vd = 0;
    } else {
      v.x0 = integrate(v.x0, v.v0, focus.x0, dt, SOFT.stiffness, SOFT.damping); v.v0 = stepVelocity;
      v.x1 = integrate(v.x1, v.v1, focus.x1, dt, SOFT.stiffness, SOFT.damping); v.v1 = stepVelocity;
      v.d = integrate(v.d, v.vd, focus.depth, dt, SOFT.stiffness, SOFT.damping); v.vd = stepVelocity;
      moving =
        v.v0 !== 0 || v.v1 !== 0 || v.vd !== 0 ||
        v.x0 !== focus.x0 || v.x1 !== focus.x1 || v.d !== focus.depth;
    }

    const hover = this.hoverKey;
    const hoverHeld = hover !== null && this.nodes.has(hover);
    for (const n of this.nodes.values()) {
      const alphaTarget = n.alive ? 1 : 0;
      const liftTarget = n.key === hover ? 1 : 0;
      const dimTarget =
        hover !== null && n.key !== hover && !(hoverHeld && this.isUnder(n, hover)) ? HOVER_DIM : 1;
      if (rm) {
        n.dx0 = n.x0; n.dx1 = n.x1; n.alpha = alphaTarget; n.lift = liftTarget; n.dim = dimTarget;
        n.vx0 = n.vx1 = n.va = n.vl = n.vd = 0;
      } else {
        n.dx0 = integrate(n.dx0, n.vx0, n.x0, dt, SOFT.stiffness, SOFT.damping); n.vx0 = stepVelocity;
        n.dx1 = integrate(n.dx1, n.vx1, n.x1, dt, SOFT.stiffness, SOFT.damping); n.vx1 = stepVelocity;
        n.alpha = integrate(n.alpha, n.va, alphaTarget, dt, SOFT.stiffness, SOFT.damping); n.va = stepVelocity;
        n.lift = integrate(n.lift, n.vl, liftTarget, dt, SNAPPY.stiffness, SNAPPY.damping, HOVER_REST_NEAR); n.vl = stepVelocity;
        n.dim = integrate(n.dim, n.vd, dimTarget, dt, SNAPPY.stiffness, SNAPPY.damping, HOVER_REST_NEAR); n.vd = stepVelocity;
        if (
          n.vx0 !== 0 || n.vx1 !== 0 || n.va !== 0 || n.vl !== 0 || n.vd !== 0 ||
          n.dx0 !== n.x0 || n.dx1 !== n.x1 || n.revealAt > now - this.entrance.tailMs
        ) {
          moving = true;
        }
      }
      if (!n.alive && n.alpha < 0.01) this.nodes.delete(n.key);
    }
    return moving;
  }

  /** The arcs to draw this frame, in map order. */
  frame(g: Geometry, now: number): ArcFrame[] {
    const out: ArcFrame[] = [];
    const back = this.ahead;
    const v = this.shownView();
    const span = Math.max(0.000001, v.x1 - v.x0);
    const outer1 = ringRadii(1, g)[1];
    for (const n of this.nodes.values()) {
      if (n.key === this.rootKey) continue;
      const rel = n.depth - v.d;
      if (rel <= 0.02 || rel > RINGS + 1) continue;
      const x0 = n.dx0 - n.vx0 * back;
      const x1 = n.dx1 - n.vx1 * back;
      // Wholly outside the view. Clamping alone would spread an arc that starts where a view
      // of no width ends (a focus that takes no room) over the whole turn.
      if (x0 >= v.x1 || x1 <= v.x0) continue;
      const a0 = Math.min(TAU, Math.max(0, ((x0 - v.x0) / span) * TAU));
      const a1 = Math.min(TAU, Math.max(0, ((x1 - v.x0) / span) * TAU));
      if (a1 - a0 < 0.004) continue;
      let [r0, r1] = ringRadii(rel, g);
      // The springs may carry either factor a little past 1; a canvas ignores an alpha above 1
      // and would paint the arc at whatever alpha it had set before.
      let opacity = Math.min(1, (n.alpha - n.va * back) * (n.dim - n.vd * back));
      if (rel < 1) {
        r0 = g.R0 * rel;
        r1 = rel * outer1;
        opacity *= rel;
      }
      if (rel > RINGS) opacity *= Math.max(0, RINGS + 1 - rel);
      if (n.revealAt) {
        const p = Math.min(1, Math.max(0, (now - n.revealAt) / this.entrance.growMs));
        if (p === 0) continue;
        if (p < 1) {
          r1 = r0 + (r1 - r0) * (1 - (1 - p) ** 3);
          opacity *= p;
        } else {
          n.revealAt = 0;
        }
      }
      if (opacity < 0.01) continue;
      const mid = (a0 + a1) / 2;
      const lift = HOVER_LIFT_PX * (n.lift - n.vl * back);
      out.push(
        new ArcFrame(
          n.key, a0, a1, r0, r1,
          lift === 0 ? 0 : Math.sin(mid) * lift,
          lift === 0 ? 0 : -Math.cos(mid) * lift,
          n.category, Math.max(1, Math.floor(rel + 0.5)), opacity,
        ),
      );
    }
    return out;
  }

  /** The free space of the drive, a soft track in ring 1 after the scan's share. */
  freeArc(g: Geometry): FreeArc | null {
    if (this.usedFraction >= 0.999) return null;
    const v = this.shownView();
    const span = Math.max(0.000001, v.x1 - v.x0);
    const rel = 1 - v.d;
    if (rel < 0.05) return null;
    const a0 = Math.max(0, ((this.usedFraction - v.x0) / span) * TAU);
    const a1 = Math.min(TAU, ((1 - v.x0) / span) * TAU);
    if (a1 - a0 < 0.002) return null;
    const [r0, r1] = ringRadii(1, g);
    return new FreeArc(a0, a1, r0, r1, Math.min(1, rel));
  }

  /** The view window where it stood at the last frame's time (see `ahead`). */
  private shownView(): { x0: number; x1: number; d: number } {
    const v = this.view;
    const back = this.ahead;
    if (back === 0) return v;
    return { x0: v.x0 - v.v0 * back, x1: v.x1 - v.v1 * back, d: v.d - v.vd * back };
  }

  /** True when `n` lies below the node with key `ancestorKey` (a node is not below itself). */
  isUnder(n: SNode, ancestorKey: string): boolean {
    let k = n.parentKey;
    // The depth bound guards against a cycle of parent links, which a correct caller never makes.
    for (let guard = 0; k !== null && guard < 4096; guard++) {
      if (k === ancestorKey) return true;
      const p = this.nodes.get(k);
      if (!p) return false;
      k = p.parentKey;
    }
    return false;
  }

  private place(v: SliceNode, d: number, D: number, a0: number, a1: number, parentKey: string | null): void {
    const key = nodeKey(v.id);
    this.seen.add(key);
    this.upsert(key, {
      id: v.id, parentKey, depth: d, name: v.name, size: v.size, files: v.files,
      isDir: v.isDir, category: v.category, restCount: 0, modified: v.modified,
    }, a0, a1);

    const total = v.size > 0 ? v.size : 1;
    let cursor = a0;
    const children = v.children ?? [];
    for (const c of children) {
      const w = ((a1 - a0) * c.size) / total;
      this.place(c, d + 1, D, cursor, cursor + w, key);
      cursor += w;
    }

    let r0 = -1;
    if (v.restSize > 0 && children.length > 0) r0 = cursor;
    else if (v.restSize > 0 && v.restCount > 0 && d - D < this.fetchDepth - 1) r0 = a0;
    if (r0 >= 0) {
      const rk = restKey(v.id);
      this.seen.add(rk);
      this.upsert(rk, {
        id: null, parentKey: key, depth: d + 1, name: "", size: v.restSize, files: 0,
        isDir: false, category: "rest", restCount: v.restCount,
      }, r0, a1);
    }
  }

  private upsert(key: string, f: NodeFields, x0: number, x1: number): void {
    const n = this.nodes.get(key);
    if (n) {
      n.id = f.id; n.parentKey = f.parentKey; n.depth = f.depth; n.name = f.name;
      n.size = f.size; n.files = f.files; n.isDir = f.isDir; n.category = f.category;
      n.restCount = f.restCount; n.modified = f.modified; n.x0 = x0; n.x1 = x1; n.alive = true;
      if (this.reducedMotion) {
        n.dx0 = x0; n.dx1 = x1; n.vx0 = n.vx1 = 0;
      }
      return;
    }
    this.nodes.set(key, {
      key, ...f, x0, x1, dx0: x0, dx1: x1, vx0: 0, vx1: 0,
      alpha: this.reducedMotion || (this.reveal && !this.entrance.fade) ? 1 : 0, va: 0, alive: true,
      lift: 0, vl: 0, dim: 1, vd: 0,
      revealAt:
        this.reveal && !this.reducedMotion
          ? this.now + x0 * this.entrance.sweepMs + f.depth * this.entrance.levelMs
          : 0,
    });
  }

  /**
   * Nodes below the slice's top that the slice no longer holds: those within reach of the
   * slice die (shrink into their middle while fading), deeper ones go at once. At the root
   * every node counts as below it, so arcs left from an unrelated slice cannot linger.
   */
  private dropUnseen(fKey: string, isRoot: boolean, maxDepth: number): void {
    const dying: SNode[] = [];
    const gone: string[] = [];
    for (const n of this.nodes.values()) {
      if (this.seen.has(n.key) || n.key === fKey) continue;
      if (!isRoot && !this.isUnder(n, fKey)) continue;
      if (n.depth > maxDepth) gone.push(n.key);
      else if (n.alive) dying.push(n);
    }
    for (const k of gone) this.nodes.delete(k);
    for (const n of dying) {
      n.alive = false;
      const mid = (n.x0 + n.x1) / 2;
      n.x0 = n.x1 = mid;
      if (this.reducedMotion) {
        n.dx0 = n.dx1 = mid;
        n.vx0 = n.vx1 = 0;
      }
    }
  }
}
