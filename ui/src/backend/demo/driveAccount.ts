// The demo's trash on each drive and the account of the system drive's used space.
import type { DriveAccount, Measure, TrashUsage } from "../types";
import { DEMO_DRIVES, GB, SYSTEM_DRIVE_OTHER_USE } from "./sampleDrive";

/** What each demo drive's Recycle Bin holds before anything is moved. */
export const DEMO_TRASH: Readonly<Record<string, number>> = {
  "C:\\": 1.8 * GB,
  "D:\\": 0.64 * GB,
  "E:\\": 0,
};

/** A folder of C:\ where another drive is mounted, with its own used space. */
export const DEMO_MOUNT = { path: "C:\\Mount\\Backup", used: 212 * GB };

/** The drive a demo path lies on ("C:\\"), upper-cased. */
const driveOf = (path: string) => path.slice(0, 2).toUpperCase() + "\\";

/** The trash of every demo drive, with `moved` bytes moved since the scan of `root` into its drive's. */
export function demoTrashUsage(moved: number, root: string): TrashUsage[] {
  const into = driveOf(root);
  return DEMO_DRIVES.map((d) => ({ path: d.path, bytes: (DEMO_TRASH[d.path] ?? 0) + (d.path === into ? moved : 0), complete: true }));
}

export interface DemoScan {
  root: string;
  measure: Measure;
  /** The tree's total now (moves to the trash taken off). */
  counted: number;
  /** The sample tree's untouched disk-usage total: what the drive's used space is built from. */
  sampleSize: number;
  denied: number;
  moved: number;
}

/** The account of C:\ for a scan of its root; null for any other scan. */
export function demoDriveAccount(scan: DemoScan): DriveAccount | null {
  if (scan.root.replace(/\\+$/, "").toLowerCase() !== "c:") return null;
  const used = scan.sampleSize + SYSTEM_DRIVE_OTHER_USE;
  const trash = DEMO_TRASH["C:\\"] + scan.moved;
  const accounted = scan.counted + trash;
  return {
    used,
    counted: scan.counted,
    measure: scan.measure,
    denied: scan.denied,
    mounts: [DEMO_MOUNT],
    trash,
    trashCounted: 0,
    trashComplete: true,
    rest: Math.max(0, used - accounted),
    clamped: accounted > used,
  };
}
