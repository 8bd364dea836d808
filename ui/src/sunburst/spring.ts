// The springs of the ring chart: one semi-implicit Euler step of a damped spring with unit
// mass, and the fixed step the chart advances them by.

/**
 * The springs advance in whole steps of this many seconds, however far apart the frames
 * come: a frame after a long one takes several steps, so a dropped frame never stretches
 * the motion, and every spring moves as it would at 60 frames per second.
 */
export const SPRING_STEP = 1 / 60;
/** A gap longer than this (a hidden window) is made up only this far: by then all is at rest. */
export const MAX_CATCH_UP_S = 2;

// The integrator shared by `springStep` and the engine's inner loop; the engine reads the
// new velocity from `stepVelocity` so that a frame allocates nothing per spring.
export let stepVelocity = 0;
/** How near its target a spring comes to rest (with a tenth of it per second left in its speed). */
export const REST_NEAR = 0.00001;
export function integrate(
  value: number,
  velocity: number,
  target: number,
  dt: number,
  k: number,
  c: number,
  near = REST_NEAR,
): number {
  const force = -k * (value - target) - c * velocity;
  const v = velocity + force * dt;
  const x = value + v * dt;
  if (Math.abs(x - target) < near && Math.abs(v) < near * 10) {
    stepVelocity = 0;
    return target;
  }
  stepVelocity = v;
  return x;
}

/** One semi-implicit Euler step of a damped spring with unit mass: [value, velocity]. */
export function springStep(
  value: number,
  velocity: number,
  target: number,
  dt: number,
  stiffness = 170,
  damping = 26,
): [number, number] {
  const x = integrate(value, velocity, target, dt, stiffness, damping);
  return [x, stepVelocity];
}
