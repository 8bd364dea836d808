import { useEffect, useState } from "react";
import { loadBackend } from "./backend";
import type { Backend } from "./backend/types";
import { MotionRoot } from "./components/MotionRoot";
import { useSettings } from "./hooks/useSettings";
import { Screen } from "./Screen";
import type { StartAnswer } from "./startScan";
import { LanguageProvider } from "./utils/i18n";

export interface AppProps {
  /** The backend, when its loading began before the page mounted. */
  backendReady?: Promise<Backend>;
  /** What the program was started on, asked before the page mounted. */
  start?: Promise<StartAnswer>;
  /** The backend, when it was there before the page mounted. */
  backend?: Backend;
  /** The answer of `start`, when it was there before the page mounted. */
  startAnswer?: StartAnswer;
}

/** The root of the interface: settings, language, motion policy and the shell. */
export function App({ backendReady, start, backend: ready, startAnswer }: AppProps = {}) {
  const settings = useSettings();
  const [backend, setBackend] = useState<Backend | null>(ready ?? null);

  useEffect(() => {
    let live = true;
    (backendReady ?? loadBackend()).then(
      (b) => {
        if (live) setBackend(b);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [backendReady]);

  return (
    <LanguageProvider language={settings.language} platform={backend?.platform ?? "windows"} unitChoice={settings.units}>
      <MotionRoot>
        <Screen backend={backend} settings={settings} start={start} startAnswer={startAnswer} />
      </MotionRoot>
    </LanguageProvider>
  );
}
