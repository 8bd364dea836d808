// Whether the ring chart is moving (zooming, entering or brightening an arc), for the parts of the
// page that hold work back until it rests: whatever else changes while it moves costs it frames.

let moving = false;
const waiting = new Set<() => void>();

/** Set by the chart on every frame it draws, and cleared when it goes. */
export function setChartMoving(now: boolean): void {
  if (now === moving) return;
  moving = now;
  if (moving) return;
  const calls = [...waiting];
  waiting.clear();
  for (const call of calls) call();
}

export function chartMoving(): boolean {
  return moving;
}

/**
 * Calls `then` once the chart rests: at once when it does now, else when it comes to rest, or after
 * `capMs` at the latest. Returns the function that cancels the call.
 */
export function whenChartRests(then: () => void, capMs: number): () => void {
  if (!moving) {
    then();
    return () => {};
  }
  let done = false;
  const call = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    waiting.delete(call);
    then();
  };
  const timer = setTimeout(call, capMs);
  waiting.add(call);
  return () => {
    done = true;
    clearTimeout(timer);
    waiting.delete(call);
  };
}
