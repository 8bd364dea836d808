import { useEffect, useState } from "react";
import { loadBackend } from "./backend";
import type { Backend } from "./backend/types";
import { MotionRoot } from "./components/MotionRoot";
import { useSettings } from "./hooks/useSettings";
import { Screen } from "./Screen";
import { LanguageProvider } from "./utils/i18n";

/** The root of the interface: settings, language, motion policy and the shell. */
export function App() {
  const settings = useSettings();
  const [backend, setBackend] = useState<Backend | null>(null);

  useEffect(() => {
    let live = true;
    loadBackend().then(
      (b) => {
        if (live) setBackend(b);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <LanguageProvider language={settings.language} platform={backend?.platform ?? "windows"} unitChoice={settings.units}>
      <MotionRoot>
        <Screen backend={backend} settings={settings} />
      </MotionRoot>
    </LanguageProvider>
  );
}
