// The chart's keyboard focus: which arc holds it, the keys that move it (arrows, Home, End),
// select its item (Enter, Space) or ask for its actions (the context-menu key, Shift+F10), and
// the words a live region says for it, those of the item's row.
import { useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from "react";
import { useT } from "../utils/i18n";
import { stepArc, stepOfKey } from "./arcKeys";
import { arcWords } from "./arcWords";
import type { SNode, SunburstEngine } from "./engine";
import type { ArcFrame } from "./frameTypes";

export interface ArcFocusDeps {
  engine: SunburstEngine;
  /** The arcs of the last frame. */
  drawn: RefObject<{ arcs: ArcFrame[] }>;
  canvasRef: RefObject<HTMLCanvasElement | null>;
  /** Where the card goes: set to the middle of the focused arc, in window coordinates. */
  anchor: RefObject<{ x: number; y: number }>;
  pointer: RefObject<{ inside: boolean }>;
  live: RefObject<{ onSelect: (node: SNode) => void }>;
  /** Asks for the actions of a node's item at a point of the window. */
  menu: (node: SNode, at: { x: number; y: number }) => void;
  /** Points the chart and its caller at a node (or at nothing). */
  point: (n: SNode | undefined, byKey: boolean) => void;
  kick: () => void;
}

/** The browser follows the context-menu key (or Shift+F10) with a context-menu event of its own,
 *  on key down or key up; one that comes this soon after a menu the keys opened is that echo. */
const MENU_ECHO_MS = 500;

export function useArcFocus({ engine, drawn, canvasRef, anchor, pointer, live, menu, point, kick }: ArcFocusDeps) {
  const { language, units, tf } = useT();
  /** The arc that holds the focus; `shown` while the chart has the focus from the keyboard.
   *  `pressed` marks a focus that comes from a click; `menuAt` is when the keyboard last opened a menu. */
  const keys = useRef({ key: null as string | null, shown: false, pressed: false, menuAt: -Infinity });
  const [spoken, setSpoken] = useState("");

  const parentOf = (key: string) => engine.nodes.get(key)?.parentKey ?? null;

  /** The focused arc's node while its arc is drawn. */
  const focused = (): SNode | undefined => {
    const key = keys.current.key;
    if (key === null || !drawn.current.arcs.some((a) => a.key === key)) return undefined;
    return engine.nodes.get(key);
  };

  /** Gives the focus to the arc of `key` and says so; null takes it away. */
  const focusArc = (key: string | null) => {
    const k = keys.current;
    k.key = key;
    k.shown = true;
    const n = key === null ? undefined : engine.nodes.get(key);
    const a = key === null ? undefined : drawn.current.arcs.find((x) => x.key === key);
    const canvas = canvasRef.current;
    if (a && canvas) {
      const r = canvas.getBoundingClientRect();
      const mid = (a.a0 + a.a1) / 2;
      const rm = (a.r0 + a.r1) / 2;
      anchor.current = { x: r.left + r.width / 2 + rm * Math.sin(mid) + a.tx, y: r.top + r.height / 2 - rm * Math.cos(mid) + a.ty };
    }
    setSpoken(n ? arcWords(n, language, units, tf) : "");
    point(n, true);
  };

  const onKeyDown = (e: ReactKeyboardEvent) => {
    const step = stepOfKey(e.key);
    if (step) {
      e.preventDefault();
      focusArc(stepArc(drawn.current.arcs, parentOf, focused() ? keys.current.key : null, step));
      return;
    }
    const n = focused();
    if (!n || n.id === null) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      live.current.onSelect(n);
    } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      e.preventDefault();
      keys.current.menuAt = performance.now();
      menu(n, { ...anchor.current });
    }
  };

  const onFocus = () => {
    const k = keys.current;
    const byKey = !k.pressed;
    k.pressed = false;
    if (!byKey) return;
    // From the keyboard the focus lands on the arc that had it, else on the first arc inside.
    focusArc(focused() ? k.key : stepArc(drawn.current.arcs, parentOf, null, "first"));
  };

  const onBlur = () => {
    const k = keys.current;
    k.shown = false;
    // A press on the chart while it already had the focus brings no focus event to take it back.
    k.pressed = false;
    if (!pointer.current.inside) point(undefined, false);
    else kick();
  };

  const handlers = {
    onKeyDown,
    onFocus,
    onBlur,
    onPointerDown: () => void (keys.current.pressed = true),
  };
  /** Whether a context-menu event is the browser's own echo of a menu key just handled. */
  const echoOfKey = () => performance.now() - keys.current.menuAt < MENU_ECHO_MS;
  return { keys, focused, spoken, handlers, echoOfKey };
}
