// The ring chart on screen: owns one engine, runs the animation-frame loop while anything
// moves, draws the arcs straight into the SVG and turns pointer events into callbacks.

import {
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type Ref,
} from "react";
import { ARC_KEY_ATTR, ArcLayer } from "./arcLayer";
import {
  SunburstEngine,
  geometry,
  nodeKey,
  prefersReducedMotion,
  type SNode,
  type SliceNode,
} from "./engine";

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
  /** Content of the centre slot. */
  children?: ReactNode;
  ref?: Ref<SunburstHandle>;
}

const INITIAL_SIZE = 480;
const MIN_SIZE = 200;

export function Sunburst({ dark, label, onSelect, onHover, onUp, children, ref }: SunburstProps) {
  const engineRef = useRef<SunburstEngine | null>(null);
  if (!engineRef.current) engineRef.current = new SunburstEngine();
  const engine = engineRef.current;

  const boxRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<SVGGElement>(null);
  const freeRef = useRef<SVGPathElement>(null);
  const arcLayer = useRef<ArcLayer | null>(null);
  const [size, setSize] = useState(INITIAL_SIZE);

  // Read by every frame and event, so the loop never sees stale props.
  const live = useRef({ size, dark, onSelect, onHover, onUp });
  live.current = { size, dark, onSelect, onHover, onUp };

  const loop = useRef({ pending: 0, last: 0 });

  const draw = (now: number) => {
    const l = loop.current;
    l.pending = 0;
    const layer = layerRef.current;
    const free = freeRef.current;
    if (!layer || !free || !layer.isConnected) return;
    if (!arcLayer.current) arcLayer.current = new ArcLayer(layer, free);
    const dt = l.last === 0 ? 1 / 60 : Math.min(0.033, Math.max(0.001, (now - l.last) / 1000));
    l.last = now;
    const moving = engine.step(dt, now);
    const g = geometry(live.current.size);
    arcLayer.current.apply(engine.frame(g, now), engine.freeArc(g), live.current.dark);
    if (moving) l.pending = requestAnimationFrame(draw);
  };

  const kick = () => {
    const l = loop.current;
    if (l.pending) return;
    l.last = 0;
    l.pending = requestAnimationFrame(draw);
  };

  useImperativeHandle(
    ref,
    (): SunburstHandle => ({
      reset(root, usedFraction) {
        engine.reducedMotion = prefersReducedMotion();
        engine.reset(root, usedFraction, performance.now());
        kick();
      },
      ingest(slice, depth, usedFraction) {
        if (usedFraction !== undefined) engine.setUsedFraction(usedFraction);
        engine.ingest(slice, depth, performance.now());
        kick();
      },
      focus(id) {
        engine.setFocus(nodeKey(id));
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
      setSize(Math.max(MIN_SIZE, Math.floor(Math.min(r.width, r.height))));
    });
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  // A new size or theme redraws once (more if something is still moving).
  useEffect(() => {
    if (engine.focusKey !== null) kick();
  }, [size, dark]);

  useEffect(
    () => () => {
      if (loop.current.pending) cancelAnimationFrame(loop.current.pending);
      loop.current.pending = 0;
    },
    [],
  );

  const nodeAt = (target: EventTarget | null): SNode | undefined => {
    const key = target instanceof Element ? target.getAttribute(ARC_KEY_ATTR) : null;
    return key === null ? undefined : engine.nodes.get(key);
  };

  const onPointerOver = (e: ReactPointerEvent) => {
    const n = nodeAt(e.target);
    if (n && n.id !== null) {
      engine.hoverKey = n.key;
      live.current.onHover(n);
    } else {
      engine.hoverKey = null;
      live.current.onHover(null);
    }
    kick();
  };

  const onPointerLeave = () => {
    engine.hoverKey = null;
    live.current.onHover(null);
    kick();
  };

  const onClick = (e: ReactMouseEvent) => {
    const n = nodeAt(e.target);
    if (n && n.id !== null) live.current.onSelect(n);
  };

  const onCoreClick = (e: ReactMouseEvent) => {
    e.stopPropagation();
    live.current.onUp();
  };

  const { R0 } = geometry(size);
  const half = size / 2;

  return (
    <div ref={boxRef} className="relative flex h-full min-h-[280px] w-full items-center justify-center">
      <svg
        role="img"
        aria-label={label}
        width={size}
        height={size}
        viewBox={`${-half} ${-half} ${size} ${size}`}
        className="shrink-0 overflow-visible select-none"
        onPointerOver={onPointerOver}
        onPointerLeave={onPointerLeave}
        onClick={onClick}
      >
        <path ref={freeRef} className="tr-free" d="" opacity="0" />
        <g ref={layerRef} />
        <circle className="tr-core" r={Math.max(0, R0 - 4)} onClick={onCoreClick} />
      </svg>
      <div
        data-testid="sunburst-center"
        className="pointer-events-none absolute top-1/2 left-1/2 flex -translate-x-1/2 -translate-y-1/2 flex-col items-center justify-center text-center"
        style={{ width: R0 * 1.7 }}
      >
        {children}
      </div>
    </div>
  );
}

export default Sunburst;
