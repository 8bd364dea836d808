// What makes an idle chart paint again although nothing in it moved: the theme marks of the
// document (the page colour may change without the dark flag), the pixel ratio (zooming, moving
// between screens) and the page's fonts arriving (labels are measured in them).
import { useEffect } from "react";

/** `redraw` forgets the colours read from the page and paints once; `fontsLoaded` comes first when the fonts change. */
export function useRedraws(redraw: () => void, fontsLoaded: () => void): void {
  useEffect(() => {
    const root = document.documentElement;
    const marks = new MutationObserver(redraw);
    marks.observe(root, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });
    let ratio: MediaQueryList | null = null;
    const watchRatio = () => {
      ratio?.removeEventListener?.("change", onRatio);
      ratio = typeof window.matchMedia === "function" ? window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`) : null;
      ratio?.addEventListener?.("change", onRatio);
    };
    const onRatio = () => {
      watchRatio();
      redraw();
    };
    watchRatio();
    const fonts = typeof document.fonts === "undefined" ? null : document.fonts;
    const onFonts = () => {
      fontsLoaded();
      redraw();
    };
    fonts?.addEventListener?.("loadingdone", onFonts);
    return () => {
      fonts?.removeEventListener?.("loadingdone", onFonts);
      marks.disconnect();
      ratio?.removeEventListener?.("change", onRatio);
    };
    // The callbacks read refs only: the watchers live as long as the view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
