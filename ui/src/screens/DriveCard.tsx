import { motion } from "motion/react";
import { HardDrive, Usb } from "lucide-react";
import type { Drive, TrashUsage } from "../backend/types";
import { useAnimatedNumber } from "../hooks/useAnimatedNumber";
import { formatBytes } from "../utils/format";
import { VisibleName } from "../components/VisibleName";
import { useT } from "../utils/i18n";
import { stripTrailingSeparators } from "../utils/paths";
import { focusRing, muted } from "../utils/styles";
import { UsageRing } from "./UsageRing";
import { DriveTrashLine } from "./DriveTrashLine";

/** Used bytes and share of a drive as df's Use% has it: used of what is used or still free to
 *  the user, so that a reserve kept for the system counts neither way. */
export function driveUsage(drive: Drive): { used: number; share: number } {
  const used = Math.max(0, drive.used);
  const whole = used + Math.max(0, drive.free);
  return { used, share: whole > 0 ? used / whole : 0 };
}

export interface DriveCardProps {
  drive: Drive;
  selected: boolean;
  onSelect: () => void;
  onScan: () => void;
  /** What the trash holds on this drive, once known. */
  trash?: TrashUsage;
}

export function DriveCard({ drive, selected, onSelect, onScan, trash }: DriveCardProps) {
  const { t, tf, language, platform, units } = useT();
  const { share } = driveUsage(drive);
  const free = useAnimatedNumber(drive.free, 900, 0);
  const [freeNumber, freeUnit] = formatBytes(free, language, units).split(" ");
  const letter = stripTrailingSeparators(drive.path, platform);
  const name = drive.label || t(drive.removable ? "driveRemovable" : "driveLocal");
  const Icon = drive.removable ? Usb : HardDrive;
  const capacity = formatBytes(drive.total, language, units);

  return (
    <motion.button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      onDoubleClick={onScan}
      whileTap={{ scale: 0.98 }}
      className={
        `flex size-full min-h-[260px] cursor-pointer flex-col gap-4 rounded-3xl p-5 text-left backdrop-blur-md transition-colors duration-150 ${focusRing} ` +
        (selected
          ? "bg-[#e0e7ffe6] dark:bg-[#1e1a4db3]"
          : "bg-[#ffffffb3] hover:bg-[#ffffffe6] dark:bg-[#0f172bb3] dark:hover:bg-[#1d293db3]")
      }
    >
      <span className="flex w-full items-center gap-3">
        <span className="flex size-11 shrink-0 items-center justify-center rounded-2xl bg-[#0000000d] dark:bg-[#ffffff1a]">
          <Icon size={22} aria-hidden="true" />
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="truncate font-semibold">
            <VisibleName name={name} /> (<VisibleName name={letter} />)
          </span>
          <span className={`text-sm ${muted}`}>{capacity}</span>
        </span>
      </span>
      <span className="relative mx-auto aspect-square w-full max-w-[180px]">
        <UsageRing share={share} />
        <span className="absolute inset-0 flex flex-col items-center justify-center">
          <span className="text-[28px]/[1.25] font-bold tabular-nums">{freeNumber}</span>
          <span className={`text-sm ${muted}`}>
            {freeUnit} {t("freeShort")}
          </span>
        </span>
      </span>
      <span className={`flex flex-col items-center text-center text-sm ${muted}`}>
        <span>{tf("of", { n: capacity })}</span>
        {drive.reserved > 0 && <span data-testid="drive-reserved">{tf("driveReserved", { n: formatBytes(drive.reserved, language, units) })}</span>}
      </span>
      <DriveTrashLine usage={trash} />
    </motion.button>
  );
}
