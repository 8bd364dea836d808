// Letting the page under test catch up, in one place for every suite.
import { act } from "@testing-library/react";
import { vi } from "vitest";

// Taken before any suite fakes the clock: `flush` waits for the real one.
const realSetTimeout = globalThis.setTimeout;

/** Settles what the page set going: its pending promises and the tasks queued for now, in `rounds`
 *  rounds (for chains that queue a task from a task), whether or not the clock is faked. */
export const flush = (rounds = 1) =>
  act(async () => {
    for (let round = 0; round < rounds; round++) {
      for (let i = 0; i < 50; i++) await Promise.resolve();
      await new Promise((r) => realSetTimeout(r, 0));
    }
    for (let i = 0; i < 50; i++) await Promise.resolve();
  });

/** Moves a faked clock on by `ms`, running the timers due and the promises they settle. */
export const flushTimers = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
