import { useEffect, useState } from "react";

const rootIsDark = () => document.documentElement.classList.contains("dark");

/** Whether the document root carries the dark theme; follows every change of its class. */
export function useIsDark(): boolean {
  const [dark, setDark] = useState(rootIsDark);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(rootIsDark()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    setDark(rootIsDark());
    return () => observer.disconnect();
  }, []);
  return dark;
}
