// Whether the person has done anything on the page yet: pressed a pointer button or a key.
// Only events from real input count; a script's own click does not.

let touched = false;

function onInput(event: Event): void {
  if (!event.isTrusted) return;
  touched = true;
  window.removeEventListener("pointerdown", onInput, true);
  window.removeEventListener("keydown", onInput, true);
}

if (typeof window !== "undefined") {
  window.addEventListener("pointerdown", onInput, true);
  window.addEventListener("keydown", onInput, true);
}

/** Counts as a real press; for suites whose synthetic events cannot be real input. */
export function noteTouched(): void {
  touched = true;
}

/** True once a real pointer press or key press has reached the page. */
export function touchedYet(): boolean {
  return touched;
}

/**
 * The entrance of a new chart: a result shown before the person has done anything on the page
 * came from the command line (a folder or saved scan named at the start) and is wanted at once.
 */
export function entranceNow(): "short" | "full" {
  return touched ? "full" : "short";
}
