// The one menu of actions on an item (a folder or a file): zoom into it, show it in the file
// manager, copy its path, scan a folder again, put it in the cleanup basket or take it out. It opens under a button
// (a row's menu button) or at a point (a context menu), and is worked with the keyboard.
//
// Use:
//   <ItemMenuButton item={item} onZoom={…} onCopy={…} />          a button that opens the menu
//   const ctx = useItemContextMenu();                               a context menu on any element:
//   <div onContextMenu={ctx.onContextMenu} onKeyDown={ctx.onKeyDown}>…</div>
//   {ctx.at && <ItemMenu item={item} at={ctx.at} onClose={ctx.close} onZoom={…} />}
//
// An action left out (undefined) is not offered: leave out zoom for a file, reveal and the basket
// for a tree opened from a file. Every action runs after the menu has closed and the focus has
// gone back to where it came from, so an action that moves the focus on (a zoom) has the last word.
import { Copy, FolderOpen, Lock, RefreshCw, ZoomIn, type LucideProps } from "lucide-react";
import type { ComponentType } from "react";
import { AddToBasketIcon, InBasketIcon } from "./basketIcons";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { useT } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { focusRingInset } from "../utils/styles";

/** What the menu shows of its item. */
export interface ItemMenuItem {
  name: string;
  isDir: boolean;
}

/** The actions on the item; each one left out is not offered. */
export interface ItemMenuActions {
  /** Zooms the chart and the list into the folder. */
  onZoom?: () => void;
  /** Shows the item in the system's file manager. */
  onReveal?: () => void;
  /** Copies the item's full path. */
  onCopy?: () => void;
  /** Scans the folder again and puts what it finds in the tree. */
  onRefresh?: () => void;
  /** Puts the item in the cleanup basket, or takes it out when `inBasket`. */
  onToggleBasket?: () => void;
}

/** Where the menu opens: under (or above) an element, or at a point in the window. */
export type ItemMenuPlace = { anchor: HTMLElement } | { x: number; y: number };

export interface ItemMenuProps extends ItemMenuActions {
  item: ItemMenuItem;
  at: ItemMenuPlace;
  /** Called when the menu asks to close (an action, Escape, Tab, a click elsewhere, a resize). */
  onClose: () => void;
  /** The item is in the basket: its basket entry takes it out. */
  inBasket?: boolean;
  /** The item may not be moved: its basket entry is shown disabled. */
  isProtected?: boolean;
}

interface Entry {
  key: string;
  label: string;
  Icon: ComponentType<LucideProps>;
  run?: () => void;
  pressed?: boolean;
}

const GAP = 4;
const EDGE = 8;

/** The menu's corner so that it lies whole inside the window. */
function placeMenu(at: ItemMenuPlace, width: number, height: number): { left: number; top: number } {
  const vw = window.innerWidth;
  const vh = window.innerHeight;
  let left: number;
  let top: number;
  if ("anchor" in at) {
    const r = at.anchor.getBoundingClientRect();
    // Right edges aligned: a row's button sits at its right end.
    left = r.right - width;
    top = r.bottom + GAP + height <= vh - EDGE ? r.bottom + GAP : r.top - GAP - height;
  } else {
    left = at.x + width <= vw - EDGE ? at.x : at.x - width;
    top = at.y + height <= vh - EDGE ? at.y : at.y - height;
  }
  return {
    left: Math.max(EDGE, Math.min(left, vw - EDGE - width)),
    top: Math.max(EDGE, Math.min(top, vh - EDGE - height)),
  };
}

export function ItemMenu({ item, at, onClose, inBasket = false, isProtected = false, ...actions }: ItemMenuProps) {
  const { t, tf } = useT();
  const menu = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  // Where the focus was when the menu opened: it goes back there.
  const [returnTo] = useState(() => ("anchor" in at ? at.anchor : (document.activeElement as HTMLElement | null)));
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const entries: Entry[] = [];
  if (actions.onZoom && item.isDir) entries.push({ key: "zoom", label: t("itemZoom"), Icon: ZoomIn, run: actions.onZoom });
  if (actions.onReveal) entries.push({ key: "reveal", label: t("openExplorer"), Icon: FolderOpen, run: actions.onReveal });
  if (actions.onCopy) entries.push({ key: "copy", label: t("copyPath"), Icon: Copy, run: actions.onCopy });
  if (actions.onRefresh && item.isDir) entries.push({ key: "refresh", label: t("refreshFolder"), Icon: RefreshCw, run: actions.onRefresh });
  if (actions.onToggleBasket) {
    entries.push(
      isProtected
        ? { key: "basket", label: t("protected"), Icon: Lock }
        : { key: "basket", label: t(inBasket ? "removeCleanup" : "addCleanup"), Icon: inBasket ? InBasketIcon : AddToBasketIcon, run: actions.onToggleBasket, pressed: inBasket },
    );
  }

  const restore = useCallback(() => {
    if (returnTo?.isConnected) returnTo.focus();
  }, [returnTo]);

  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    setPos(placeMenu(at, el.offsetWidth, el.offsetHeight));
  }, [at]);

  // The first item takes the focus once the menu is placed: while it is still hidden for its
  // measuring, the browser refuses the focus.
  const placed = pos !== null;
  useEffect(() => {
    if (placed) menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus();
  }, [placed]);

  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (menu.current?.contains(target)) return;
      // A press on the button that opened the menu is that button's own toggle.
      if ("anchor" in at && at.anchor.contains(target)) return;
      closeRef.current();
    };
    const onScroll = (e: Event) => {
      if (!menu.current?.contains(e.target as Node)) closeRef.current();
    };
    const onAway = () => closeRef.current();
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", onAway);
    window.addEventListener("blur", onAway);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", onAway);
      window.removeEventListener("blur", onAway);
    };
  }, [at]);

  const choose = (entry: Entry) => {
    if (!entry.run) return;
    onClose();
    restore();
    entry.run();
  };

  const onKey = (e: ReactKeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const i = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === "Escape" || e.key === "Tab") {
      // Handled here: the screen's own Escape (up one level) stands back.
      e.preventDefault();
      e.stopPropagation();
      onClose();
      restore();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : items.length - 1;
      items[(i + step) % items.length]?.focus();
    } else if (e.key === "Home" || e.key === "End") {
      e.preventDefault();
      items[e.key === "Home" ? 0 : items.length - 1]?.focus();
    } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      // The menu is open already: not one more for the row around it.
      e.preventDefault();
      e.stopPropagation();
    } else if (e.key === "Backspace") {
      // Not the screen's "up one level" while a menu is open.
      e.preventDefault();
    }
  };

  return createPortal(
    <div
      ref={menu}
      role="menu"
      aria-label={tf("itemActions", { name: visibleName(item.name) })}
      data-testid="item-menu"
      onKeyDown={onKey}
      // Inside the menu the context menu stays as it is; React would pass the event on to the row.
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      className={
        "fixed z-[140] flex min-w-[12rem] max-w-[min(20rem,calc(100vw-16px))] flex-col rounded-2xl bg-[#f8fafc] p-1 " +
        "text-[#0f172b] shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a] dark:bg-[#1d293d] dark:text-[#f1f5f9]"
      }
      // Measured before it is shown: placed off-screen for the first layout.
      style={pos ?? { left: -9999, top: 0, visibility: "hidden" }}
    >
      {entries.map((entry) => (
        <button
          key={entry.key}
          type="button"
          role="menuitem"
          tabIndex={-1}
          data-action={entry.key}
          aria-disabled={entry.run ? undefined : true}
          onClick={() => choose(entry)}
          className={
            "flex min-h-11 items-center gap-3 rounded-xl px-3 text-left text-sm whitespace-nowrap " +
            (entry.run ? "cursor-pointer hover:bg-black/5 dark:hover:bg-white/10 " : "cursor-not-allowed opacity-50 ") +
            (entry.pressed ? "text-[#c70036] dark:text-[#ff637e] " : "") +
            focusRingInset
          }
        >
          <entry.Icon size={16} className="shrink-0" aria-hidden="true" />
          {entry.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}

/** A context menu's state for one element: right click, the context-menu key and Shift+F10 open it. */
export function useItemContextMenu() {
  const [at, setAt] = useState<ItemMenuPlace | null>(null);
  const close = useCallback(() => setAt(null), []);
  const onContextMenu = useCallback((e: ReactMouseEvent<HTMLElement>) => {
    e.preventDefault();
    // The context-menu key fires this too, with no pointer position: open under the element.
    if (e.button !== 2 && e.clientX === 0 && e.clientY === 0) setAt({ anchor: e.currentTarget });
    else setAt({ x: e.clientX, y: e.clientY });
  }, []);
  const onKeyDown = useCallback((e: ReactKeyboardEvent<HTMLElement>) => {
    if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
      e.preventDefault();
      const target = e.target instanceof HTMLElement ? e.target : e.currentTarget;
      setAt({ anchor: target });
    }
  }, []);
  return { at, close, onContextMenu, onKeyDown };
}

export interface ItemMenuButtonProps extends Omit<ItemMenuProps, "at" | "onClose"> {
  className?: string;
  /** -1 when the button is reached with the arrow keys inside its row rather than with Tab. */
  tabIndex?: number;
  /** The button's own icon. */
  children: ReactNode;
}

/** A button that opens the item's menu under itself. */
export function ItemMenuButton({ className = "", tabIndex, children, ...menu }: ItemMenuButtonProps) {
  const { tf } = useT();
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [at, setAt] = useState<ItemMenuPlace | null>(null);
  const label = tf("itemActions", { name: visibleName(menu.item.name) });
  return (
    <>
      <button
        ref={button}
        type="button"
        data-testid="item-menu-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={label}
        title={label}
        tabIndex={tabIndex}
        className={className}
        onClick={() => {
          if (open || !button.current) {
            setOpen(false);
            return;
          }
          setAt({ anchor: button.current });
          setOpen(true);
        }}
      >
        {children}
      </button>
      {open && at && <ItemMenu {...menu} at={at} onClose={() => setOpen(false)} />}
    </>
  );
}
