// Keeping Tab inside one region: the controls it can reach, and the step that wraps around.

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The controls inside `root` that Tab reaches, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest("[inert]") && el.getAttribute("aria-hidden") !== "true",
  );
}

/**
 * Handles one Tab (`back`: Shift+Tab) for a region that keeps the focus: from its last control
 * to its first and back, and from anywhere outside it to its first (or last). Answers whether it
 * moved the focus itself, so the caller stops the browser's own step.
 */
export function trapTab(root: HTMLElement, back: boolean): boolean {
  const list = tabbables(root);
  if (list.length === 0) return false;
  const active = document.activeElement;
  const inside = active instanceof Node && root.contains(active);
  const first = list[0];
  const last = list[list.length - 1];
  let to: HTMLElement | null = null;
  if (!inside) to = back ? last : first;
  else if (back && active === first) to = last;
  else if (!back && active === last) to = first;
  if (!to) return false;
  to.focus();
  return true;
}
