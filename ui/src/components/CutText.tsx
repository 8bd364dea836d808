// A one-line text cut with an ellipsis that shows itself whole, in a small bubble, while it is
// pointed at or while the control around it has the keyboard focus, whenever it is cut. The text
// is a name or a path: shown isolated, with its hidden characters marked (VisibleName).
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { ISOLATE, NameMarks } from "./VisibleName";

export interface CutTextProps {
  text: string;
  className?: string;
  /** Where the cut falls: at the end (the default) or at the start, for a path whose end matters. */
  cut?: "end" | "start";
  /** Takes pointer events even inside a box that lets them through (the chart's centre). */
  pointable?: boolean;
  onClick?: () => void;
  testId?: string;
}

const GAP = 4;

function bubbleStyle(anchor: DOMRect): CSSProperties {
  const below = anchor.bottom + GAP + 40 < window.innerHeight;
  return {
    left: Math.max(8, Math.min(anchor.left, window.innerWidth - 8 - 320)),
    ...(below ? { top: anchor.bottom + GAP } : { bottom: window.innerHeight - anchor.top + GAP }),
  };
}

export function CutText({ text, className = "", cut = "end", pointable = false, onClick, testId }: CutTextProps) {
  const ref = useRef<HTMLSpanElement>(null);
  const [anchor, setAnchor] = useState<DOMRect | null>(null);

  const show = useCallback(() => {
    const el = ref.current;
    if (el && el.scrollWidth > el.clientWidth) setAnchor(el.getBoundingClientRect());
  }, []);
  const hide = useCallback(() => setAnchor(null), []);

  // Keyboard focus on the surrounding control shows the bubble too.
  useEffect(() => {
    const host = ref.current?.closest<HTMLElement>("button, a[href], [tabindex]");
    if (!host) return;
    const onFocus = () => {
      if (host.matches(":focus-visible")) show();
    };
    host.addEventListener("focus", onFocus);
    host.addEventListener("blur", hide);
    return () => {
      host.removeEventListener("focus", onFocus);
      host.removeEventListener("blur", hide);
    };
  }, [show, hide]);

  // A bubble would stay behind while its text scrolls away or the window changes.
  useEffect(() => {
    if (!anchor) return;
    window.addEventListener("scroll", hide, true);
    window.addEventListener("resize", hide);
    return () => {
      window.removeEventListener("scroll", hide, true);
      window.removeEventListener("resize", hide);
    };
  }, [anchor, hide]);

  useEffect(hide, [text, hide]);

  return (
    <>
      <span
        ref={ref}
        data-testid={testId}
        className={
          `truncate ${ISOLATE} ` +
          (cut === "start" ? "[direction:rtl] text-left " : "") +
          (pointable ? "pointer-events-auto " : "") +
          className
        }
        onPointerEnter={show}
        onPointerLeave={hide}
        onClick={onClick}
      >
        {/* Cut from the start, the line runs right to left: the text itself still reads left to right. */}
        {cut === "start" ? (
          <bdi>
            <NameMarks name={text} />
          </bdi>
        ) : (
          <NameMarks name={text} />
        )}
      </span>
      {anchor &&
        createPortal(
          <span
            data-testid="full-text"
            aria-hidden="true"
            className={
              `${ISOLATE} pointer-events-none fixed z-[150] max-w-[320px] rounded-lg bg-[#0f172b] px-2 py-1 text-xs font-medium break-words ` +
              "text-[#f8fafc] shadow-[0_10px_15px_-3px_#0000001a,0_4px_6px_-4px_#0000001a] dark:bg-[#f1f5f9] dark:text-[#0f172b]"
            }
            style={bubbleStyle(anchor)}
          >
            <NameMarks name={text} />
          </span>,
          document.body,
        )}
    </>
  );
}
