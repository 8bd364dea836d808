// The ring chart on screen: owns one engine, runs the animation-frame loop while anything
// moves, paints the arcs onto one canvas and the names of the largest arcs onto another laid
// over the whole box, shows a card for the arc under the pointer and turns pointer events into
// callbacks, finding the arc under the pointer from the arcs' geometry. From the keyboard the
// arcs take a focus of their own: arrows move it, Enter selects, and a live region says which
// arc holds it in the words of its row.

import {
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type Ref,
} from "react";
import { useT } from "../utils/i18n";
import { focusRing } from "../utils/styles";
import { prefersReducedMotion } from "../utils/motion";
import { ArcCanvas } from "./arcCanvas";
import {
  SunburstEngine,
  geometry,
  nodeKey,
  type ArcFrame,
  type FreeArc,
  type SNode,
  type SliceNode,
} from "./engine";
import { placeLabels, type PlacedLabel } from "./arcLabels";
import { arcAt } from "./hitTest";
import { HoverCard, cardOf, cardPlace, type CardNode } from "./HoverCard";
import { HoverGlow } from "./hoverGlow";
import { LabelCanvas } from "./labelCanvas";
import { chartProbe, installProbe } from "./probe";
import { trailOf } from "./arcKeys";
import { useArcFocus } from "./useArcFocus";
import { useRedraws } from "./useRedraws";
import { entranceNow } from "./firstTouch";
import { setChartMoving } from "./chartMotion";
import { FOCUS_INK_DARK, FOCUS_INK_LIGHT, INITIAL_SIZE, LABEL_EDGE, LABEL_FONT, chartSide, pageColour } from "./chartLook";

export interface SunburstHandle {
  /** A new chart for a scan result, revealed with a sweep. */
  reset(root: SliceNode, usedFraction: number): void;
  /** Merges the slice of a focus at absolute `depth`; a used fraction comes along when the tree changed. */
  ingest(slice: SliceNode, depth: number, usedFraction?: number): void;
  focus(id: number): void;
  /** Highlights an arc from outside the chart (a list row); reports nothing back. */
  hover(id: number | null): void;
}

export interface SunburstProps {
  dark: boolean;
  label: string;
  onSelect: (node: SNode) => void;
  onHover: (node: SNode | null) => void;
  onUp: () => void;
  /** Asks for the actions of an arc's item at a point of the window: a right click, or the
   *  context-menu key or Shift+F10 on the focused arc. */
  onMenu?: (node: SNode, at: { x: number; y: number }, trail: string[] | null) => void;
  /** Content of the centre slot. */
  children?: ReactNode;
  ref?: Ref<SunburstHandle>;
}

/** What the pointer is on when it is on the centre circle rather than an arc. */
const CORE = "core";


export function Sunburst({ dark, label, onSelect, onHover, onUp, onMenu, children, ref }: SunburstProps) {
  const { t } = useT();
  const hintId = useId();
  const engineRef = useRef<SunburstEngine | null>(null);
  if (!engineRef.current) engineRef.current = new SunburstEngine();
  const engine = engineRef.current;

  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const painter = useRef<ArcCanvas | null>(null);
  const labelsRef = useRef<HTMLCanvasElement>(null);
  const labeller = useRef<LabelCanvas | null>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(INITIAL_SIZE);
  const [box, setBox] = useState({ width: INITIAL_SIZE, height: INITIAL_SIZE });
  const [card, setCard] = useState<{ node: CardNode; focusName: string; focusSize: number; byKey: boolean } | null>(null);

  // Read by every frame and event, so the loop never sees stale props.
  const live = useRef({ size, box, dark, onSelect, onHover, onUp, onMenu });
  live.current = { size, box, dark, onSelect, onHover, onUp, onMenu };

  /** `entering` is set from a reset until the loop first rests: the chart's entrance. */
  const loop = useRef({ pending: 0, last: 0, entering: false });
  /** What the last frame drew: the pointer is tested against it. */
  const drawn = useRef<{ arcs: ArcFrame[]; free: FreeArc | null; dpr: number; labels: PlacedLabel[] }>({
    arcs: [], free: null, dpr: 1, labels: [],
  });
  /** Where the pointer is (chart and window coordinates) while over the canvas, and what it is on. */
  const pointer = useRef({ inside: false, x: 0, y: 0, clientX: 0, clientY: 0, on: null as string | null });
  /** Where the card goes beside: the pointer, or the middle of the focused arc. */
  const anchor = useRef({ x: 0, y: 0 });
  const glow = useRef(new HoverGlow());
  /** The page colour, read again after the theme marks of the document change. */
  const line = useRef<string | null>(null);
  /** The labels' colour and font, read with the page colour. */
  const text = useRef({ colour: "", font: "" });

  const nameOf = (key: string): string | null => {
    const n = engine.nodes.get(key);
    return n && n.id !== null ? n.name : null;
  };

  const draw = (now: number) => {
    const l = loop.current;
    l.pending = 0;
    const canvas = canvasRef.current;
    if (!canvas || !canvas.isConnected) return;
    if (!painter.current) painter.current = new ArcCanvas(canvas);
    // The time since the last frame, however long: the springs make up a dropped frame.
    const dt = l.last === 0 ? 1 / 60 : Math.max(0.001, (now - l.last) / 1000);
    l.last = now;
    const moving = engine.step(dt, now);
    const glowing = glow.current.step(dt);
    const { size, dark } = live.current;
    const g = geometry(size);
    const arcs = engine.frame(g, now);
    const free = engine.freeArc(g);
    const dpr = window.devicePixelRatio || 1;
    if (line.current === null) {
      line.current = pageColour(canvas);
      const style = getComputedStyle(boxRef.current ?? canvas);
      text.current = { colour: style.color, font: LABEL_FONT + style.fontFamily };
    }
    painter.current.resize(size, dpr);
    const k = keys.current;
    const focus = k.shown && k.key !== null ? { key: k.key, ink: dark ? FOCUS_INK_DARK : FOCUS_INK_LIGHT } : null;
    painter.current.paint(arcs, free, { dark, line: line.current, glow: glow.current.levels, focus });
    let labels: PlacedLabel[] = [];
    const over = labelsRef.current;
    if (over) {
      if (!labeller.current) labeller.current = new LabelCanvas(over);
      const lc = labeller.current;
      const { width, height } = live.current.box;
      lc.resize(width, height, dpr);
      lc.setFont(text.current.font);
      labels = placeLabels(arcs, nameOf, g, { halfWidth: width / 2, halfHeight: height / 2 - LABEL_EDGE }, lc);
      lc.paint(labels, text.current);
    }
    drawn.current = { arcs, free, dpr, labels };
    if (!moving && !glowing && l.entering) {
      // A mark for measuring how long the window takes to show a result.
      l.entering = false;
      performance.mark?.("tallyroot:chart-drawn");
    }
    setChartMoving(moving || glowing);
    if (moving || glowing) {
      l.pending = requestAnimationFrame(draw);
    } else if (pointer.current.inside) {
      // At rest, whatever has come to lie under a still pointer is what it points at.
      track();
    }
  };

  const kick = () => {
    const l = loop.current;
    if (l.pending) return;
    l.last = 0;
    l.pending = requestAnimationFrame(draw);
  };

  /** What lies under the pointer now: an arc's key, the centre circle, or nothing. */
  const under = (): string | null => {
    const p = pointer.current;
    if (!p.inside) return null;
    if (Math.hypot(p.x, p.y) <= geometry(live.current.size).R0 - 4) return CORE;
    return arcAt(drawn.current.arcs, p.x, p.y, p.on)?.key ?? null;
  };

  /** Follows the pointer onto what lies under it; calls back only when that changes. */
  const track = () => {
    const p = pointer.current;
    const on = under();
    if (on === p.on) return;
    p.on = on;
    const n = on === null || on === CORE ? undefined : engine.nodes.get(on);
    anchor.current = { x: p.clientX, y: p.clientY };
    const canvas = canvasRef.current;
    if (canvas) canvas.style.cursor = n && n.id !== null ? "pointer" : "";
    point(n, false);
  };

  /** Points chart and caller at `n` (or at nothing): lift, glow, card and the hover callback. */
  const point = (n: SNode | undefined, byKey: boolean) => {
    glow.current.set(n ? n.key : null);
    setCard(n ? cardFor(n, byKey) : null);
    if (n && n.id !== null) {
      engine.hoverKey = n.key;
      live.current.onHover(n);
    } else {
      engine.hoverKey = null;
      live.current.onHover(null);
    }
    kick();
  };

  const cardFor = (n: SNode, byKey: boolean) => ({ ...cardOf(n, engine.nodes, engine.focusKey), byKey });

  const locate = (e: { clientX: number; clientY: number }) => {
    const canvas = canvasRef.current;
    const p = pointer.current;
    if (!canvas) return;
    const r = canvas.getBoundingClientRect();
    p.inside = true;
    p.x = e.clientX - (r.left + r.width / 2);
    p.y = e.clientY - (r.top + r.height / 2);
    p.clientX = e.clientX;
    p.clientY = e.clientY;
  };

  /** Puts the card beside the pointer or the focused arc. */
  const placeCard = () => {
    const el = cardRef.current;
    if (!el) return;
    const p = anchor.current;
    const { left, top } = cardPlace(p.x, p.y, el.offsetWidth, el.offsetHeight, window.innerWidth, window.innerHeight);
    el.style.transform = `translate(${Math.round(left)}px, ${Math.round(top)}px)`;
    el.style.visibility = "visible";
  };

  useLayoutEffect(placeCard, [card]);

  useImperativeHandle(
    ref,
    (): SunburstHandle => ({
      reset(root, usedFraction) {
        engine.reducedMotion = prefersReducedMotion();
        engine.reset(root, usedFraction, performance.now(), entranceNow());
        if (!loop.current.entering) performance.mark?.("tallyroot:chart-start");
        loop.current.entering = true;
        kick();
      },
      ingest(slice, depth, usedFraction) {
        if (usedFraction !== undefined) engine.setUsedFraction(usedFraction);
        engine.ingest(slice, depth, performance.now());
        kick();
      },
      focus(id) {
        const key = nodeKey(id);
        const p = pointer.current;
        // A new focus moves every arc away from under a still pointer: the card and glow of the
        // arc it was on go now rather than ride along on the moving chart, and the arc under the
        // pointer once the chart rests takes them.
        if (key !== engine.focusKey && p.on !== null && p.on !== CORE) {
          p.on = null;
          const canvas = canvasRef.current;
          if (canvas) canvas.style.cursor = "";
          point(undefined, false);
        }
        engine.setFocus(key);
        kick();
      },
      hover(id) {
        engine.hoverKey = id === null ? null : nodeKey(id);
        kick();
      },
    }),
    // The engine and the loop live as long as the view; the handle never needs renewing.
    [],
  );

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver((entries) => {
      const r = entries[entries.length - 1].contentRect;
      setBox({ width: Math.floor(r.width), height: Math.floor(r.height) });
      setSize(chartSide(r.width, r.height));
    });
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  // A new size or theme redraws once (more if something is still moving).
  useEffect(() => {
    line.current = null;
    if (engine.focusKey !== null) kick();
  }, [size, box, dark]);

  // The page colour follows the theme marks on the document root, which may change without
  // the dark flag (another background); labels are measured again once the page's fonts load.
  useRedraws(
    () => {
      line.current = null;
      if (engine.focusKey !== null) kick();
    },
    () => labeller.current?.forget(),
  );

  useEffect(() => {
    const uninstall = installProbe(() => chartProbe(drawn.current, loop.current.pending === 0, live.current.size, live.current.dark));
    return () => {
      uninstall();
      if (loop.current.pending) cancelAnimationFrame(loop.current.pending);
      loop.current.pending = 0;
      setChartMoving(false);
    };
  }, []);

  const onPointerMove = (e: ReactPointerEvent) => {
    locate(e);
    track();
    placeCard();
  };

  const onPointerLeave = () => {
    const p = pointer.current;
    p.inside = false;
    p.on = null;
    const canvas = canvasRef.current;
    if (canvas) canvas.style.cursor = "";
    // With the keyboard focus on an arc, that arc is pointed at again.
    point(keys.current.shown ? focused() : undefined, true);
  };

  const onContextMenu = (e: ReactMouseEvent) => {
    if (echoOfKey()) {
      e.preventDefault();
      return;
    }
    locate(e);
    const on = under();
    const n = on === null || on === CORE ? undefined : engine.nodes.get(on);
    if (!n || n.id === null || !live.current.onMenu) return;
    e.preventDefault();
    menu(n, { x: e.clientX, y: e.clientY });
  };

  /** The item's actions, with the names that lead to it from the focus. */
  const menu = (n: SNode, at: { x: number; y: number }) => live.current.onMenu?.(n, at, trailOf(engine.nodes, n.key, engine.focusKey));

  const onClick = (e: ReactMouseEvent) => {
    locate(e);
    const on = under();
    if (on === CORE) {
      live.current.onUp();
      return;
    }
    const n = on === null ? undefined : engine.nodes.get(on);
    if (n && n.id !== null) live.current.onSelect(n);
  };

  const { keys, focused, spoken, handlers, echoOfKey } = useArcFocus({ engine, drawn, canvasRef, anchor, pointer, live, menu, point, kick });
  const { R0 } = geometry(size);

  return (
    <div ref={boxRef} className="relative flex h-full min-h-[280px] w-full items-center justify-center">
      <canvas
        ref={canvasRef}
        role="img"
        aria-label={label}
        aria-describedby={hintId}
        tabIndex={0}
        style={{ width: size, height: size }}
        className={`shrink-0 select-none rounded-full ${focusRing}`}
        onPointerMove={onPointerMove}
        onPointerLeave={onPointerLeave}
        onClick={onClick}
        onContextMenu={onContextMenu}
        {...handlers}
      />
      <span id={hintId} hidden>
        {t("chartKeys")}
      </span>
      <div data-testid="chart-spoken" aria-live="polite" aria-atomic="true" className="sr-only">
        {spoken}
      </div>
      <canvas
        ref={labelsRef}
        aria-hidden="true"
        data-testid="chart-labels"
        className="pointer-events-none absolute top-0 left-0"
        style={{ width: box.width, height: box.height }}
      />
      <div
        data-testid="sunburst-center"
        className="pointer-events-none absolute top-1/2 left-1/2 flex -translate-x-1/2 -translate-y-1/2 flex-col items-center justify-center text-center"
        style={{ width: R0 * 1.7 }}
      >
        {children}
      </div>
      <HoverCard
        ref={cardRef}
        node={card?.node ?? null}
        focusName={card?.focusName ?? ""}
        focusSize={card?.focusSize ?? 0}
        hint={onMenu && card && !card.node.rest ? t(card.byKey ? "cardKeysHint" : "cardActionsHint") : undefined}
      />
    </div>
  );
}

export default Sunburst;
