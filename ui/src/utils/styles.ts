// Style presets: class lists for the shared kinds of control.

const anim = "transition-[color,background-color,border-color,box-shadow,opacity,scale,outline-color] duration-150 ease-[cubic-bezier(0.4,0,0.2,1)]";
const press = "active:scale-95";
/**
 * The keyboard focus ring: 2 px of #7c86ff, 2 px away. The style is set with the width because a
 * base `outline-none` would leave the ring's style at none; the browser's own ring only ever
 * shows on keyboard focus, where this one replaces it.
 */
export const focusRing =
  "focus-visible:outline-solid focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#7c86ff]";
/** The same ring drawn just inside the control's edge, for controls in a box that clips its content. */
export const focusRingInset =
  "focus-visible:outline-solid focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-[#7c86ff]";

/** A choice pill; the active one is inverted. */
export function chip(active: boolean): string {
  const shape =
    "inline-flex min-h-11 items-center gap-2 whitespace-nowrap rounded-2xl px-4 text-sm/5 font-semibold cursor-pointer";
  const colours = active
    ? "bg-[#0f172b] text-[#f8fafc] dark:bg-[#f1f5f9] dark:text-[#0f172b]"
    : "bg-[#0000000d] text-inherit dark:bg-[#1d293dcc]";
  return `${shape} ${colours} ${anim} ${press} ${focusRing}`;
}

export const iconBtn =
  `relative inline-flex size-11 shrink-0 items-center justify-center rounded-2xl cursor-pointer ` +
  `bg-[#0000000d] hover:bg-[#0000001a] dark:bg-[#1d293dcc] dark:hover:bg-[#314158cc] ${anim} ${press} ${focusRing}`;

export const surface = `rounded-3xl bg-[#ffffffb3] backdrop-blur-md dark:bg-[#0f172bb3] ${anim}`;

export const primaryBtn =
  `inline-flex min-h-12 items-center justify-center gap-2 whitespace-nowrap rounded-2xl px-8 text-base/6 font-semibold ` +
  `cursor-pointer bg-[#432dd7] text-white hover:bg-[#4f39f6] shadow-[0_10px_15px_-3px_#312c8533,0_4px_6px_-4px_#312c8533] ` +
  `disabled:opacity-50 disabled:cursor-default ${anim} ${press} ${focusRing}`;

export const secondaryBtn =
  `inline-flex min-h-11 items-center justify-center gap-2 whitespace-nowrap rounded-2xl px-5 text-sm/5 font-semibold ` +
  `cursor-pointer bg-[#0000000d] hover:bg-[#0000001a] dark:bg-[#1d293dcc] dark:hover:bg-[#314158cc] text-inherit ` +
  `${anim} ${press} ${focusRing}`;

/** Muted text colour of the screens. */
export const muted = "text-[#45556c] dark:text-[#90a1b9]";
