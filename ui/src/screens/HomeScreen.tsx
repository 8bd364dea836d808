import { useEffect, useState } from "react";
import { motion } from "motion/react";
import { FileJson, FolderOpen } from "lucide-react";
import type { Backend, Drive } from "../backend/types";
import { BrandLink } from "../components/BrandLink";
import { TopBar } from "../components/TopBar";
import { pickRequest } from "../components/pathDialog/request";
import { useT } from "../utils/i18n";
import { ease, gentle, stagger } from "../utils/motion";
import { focusRing, muted, primaryBtn } from "../utils/styles";
import { APP_VERSION } from "../utils/version";
import { DriveCard } from "./DriveCard";
import { useTrashUsage } from "./useTrashUsage";

export interface HomeScreenProps {
  backend: Backend;
  onScan: (path: string, drive?: Drive) => void;
  /** Opens a saved scan through the file dialog; no card without it. */
  onOpenFile?: () => void;
  onMenu: () => void;
}

const choiceCard =
  "flex size-full min-h-[260px] cursor-pointer flex-col items-center justify-center gap-3 rounded-3xl bg-[#ffffffb3] p-6 " +
  "backdrop-blur-md transition-colors duration-150 hover:bg-[#ffffffe6] dark:bg-[#0f172bb3] dark:hover:bg-[#1d293db3]";

const cardEntrance = (index: number) => ({
  initial: { opacity: 0, y: 12 },
  animate: { opacity: 1, y: 0 },
  transition: { duration: 0.42, ease: ease.out, delay: index * stagger.cards },
});

/** The drive and folder choice. */
export function HomeScreen({ backend, onScan, onOpenFile, onMenu }: HomeScreenProps) {
  const { t, tf } = useT();
  const [drives, setDrives] = useState<Drive[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const trash = useTrashUsage(backend, drives !== null && drives.length > 0);

  useEffect(() => {
    let current = true;
    backend.listDrives().then(
      (list) => {
        if (!current) return;
        setDrives(list);
        setSelected((prev) => prev ?? list[0]?.path ?? null);
      },
      () => {
        if (current) setDrives([]);
      },
    );
    return () => {
      current = false;
    };
  }, [backend]);

  const pickFolder = () => {
    backend.pickFolder(pickRequest("folder", t)).then(
      (path) => {
        if (path) onScan(path);
      },
      () => {},
    );
  };

  const scanSelected = () => {
    const drive = drives?.find((d) => d.path === selected);
    if (drive) onScan(drive.path, drive);
    else pickFolder();
  };

  const driveCount = drives?.length ?? 0;

  return (
    <div className="flex h-full flex-col">
      <TopBar onMenu={onMenu} />
      <main className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex min-h-full w-full max-w-5xl flex-col px-4 pb-8 sm:px-6">
          <h1 className="mt-4 mb-8 text-center text-[28px] font-bold sm:text-[40px]">{t("pickDrive")}</h1>
          {backend.isDemo && <p className={`-mt-5 mb-6 text-center text-sm ${muted}`}>{t("demoBadge")}</p>}
          <ul aria-label={t("pickDrive")} className="grid grid-cols-[repeat(auto-fit,minmax(220px,260px))] justify-center gap-4">
            {drives?.map((drive, i) => (
              <motion.li key={drive.path} {...cardEntrance(i)}>
                <DriveCard
                  drive={drive}
                  selected={drive.path === selected}
                  onSelect={() => setSelected(drive.path)}
                  onScan={() => onScan(drive.path, drive)}
                  trash={trash.get(drive.path)}
                />
              </motion.li>
            ))}
            <motion.li key="folder" {...cardEntrance(driveCount)}>
              <motion.button
                type="button"
                onClick={pickFolder}
                whileTap={{ scale: 0.98 }}
                className={`${choiceCard} ${focusRing}`}
              >
                <span className="flex size-16 items-center justify-center rounded-2xl bg-[#0000000d] dark:bg-[#ffffff1a]">
                  <FolderOpen size={30} aria-hidden="true" />
                </span>
                <span className="text-lg font-semibold">{t("pickFolder")}</span>
                <span className={`text-sm ${muted}`}>{t("pickFolderDesc")}</span>
              </motion.button>
            </motion.li>
            {onOpenFile && (
              <motion.li key="file" {...cardEntrance(driveCount + 1)}>
                <motion.button type="button" onClick={onOpenFile} whileTap={{ scale: 0.98 }} className={`${choiceCard} ${focusRing}`}>
                  <span className="flex size-16 items-center justify-center rounded-2xl bg-[#0000000d] dark:bg-[#ffffff1a]">
                    <FileJson size={30} aria-hidden="true" />
                  </span>
                  <span className="text-lg font-semibold">{t("openSaved")}</span>
                  <span className={`text-sm ${muted}`}>{t("openSavedDesc")}</span>
                </motion.button>
              </motion.li>
            )}
          </ul>
          {drives !== null && drives.length === 0 && (
            <p className={`mt-6 text-center ${muted}`}>{t("noDrives")}</p>
          )}
          {/* The Scan button stays in view at the window's foot while the cards scroll under it. */}
          <div className="pointer-events-none sticky bottom-0 z-10 mt-8 flex justify-center py-4">
            <motion.button
              type="button"
              layoutId="core"
              transition={{ layout: gentle }}
              style={{ borderRadius: 16 }}
              className={`pointer-events-auto ${primaryBtn}`}
              onClick={scanSelected}
            >
              {t("scan")}
            </motion.button>
          </div>
          <footer className={`mt-auto pt-8 text-center text-xs ${muted}`}>
            <BrandLink /> · {tf("versionLabel", { version: APP_VERSION })}
          </footer>
        </div>
      </main>
    </div>
  );
}
