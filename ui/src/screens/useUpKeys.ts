// The results screen's keys outside any control: Backspace and Escape go up one folder, and
// Escape closes the cleanup drawer first when it is open. Neither acts while a dialog is open
// or while the person types in a field.
import { useEffect, useRef } from "react";
import { isTypingTarget } from "../utils/typing";

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"], dialog[open]') !== null;

export function useUpKeys(drawerOpen: boolean, closeDrawer: () => void, goUp: (byKey: boolean) => void): void {
  const live = useRef({ drawerOpen, closeDrawer, goUp });
  live.current = { drawerOpen, closeDrawer, goUp };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Backspace" && e.key !== "Escape") return;
      if (e.defaultPrevented || dialogOpen() || isTypingTarget(e.target)) return;
      if (e.key === "Escape" && live.current.drawerOpen) {
        live.current.closeDrawer();
        return;
      }
      e.preventDefault();
      live.current.goUp(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
