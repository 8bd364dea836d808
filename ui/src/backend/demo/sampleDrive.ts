// The sample drive of the demo backend: a Windows system drive of about 541 GB.
import type { CategoryKey } from "../../utils/categories";

export const GB = 1024 ** 3;

export type SampleEntry =
  | { kind: "folder"; name: string; entries: SampleEntry[] }
  | { kind: "file"; name: string; size: number; category: CategoryKey; apparent?: number }
  | { kind: "spread"; name: string; count: number; total: number; category: CategoryKey; ext: string };

const folder = (name: string, entries: SampleEntry[]): SampleEntry => ({ kind: "folder", name, entries });
const file = (name: string, gb: number, category: CategoryKey): SampleEntry => ({ kind: "file", name, size: gb * GB, category });
/** A small file of `bytes` bytes. */
const small = (name: string, bytes: number, category: CategoryKey): SampleEntry => ({ kind: "file", name, size: bytes, category });
/** A sparse file: `gb` long, no blocks on the disk. */
const sparse = (name: string, gb: number): SampleEntry => ({ kind: "file", name, size: 0, category: "archives", apparent: gb * GB });
const spread = (name: string, count: number, gb: number, category: CategoryKey, ext: string): SampleEntry => ({
  kind: "spread",
  name,
  count,
  total: gb * GB,
  category,
  ext,
});

export const SAMPLE_DRIVE: SampleEntry = folder("C:\\", [
  folder("Users", [
    folder("Veltrin", [
      folder("Videos", [
        spread("Vakantie 2025", 38, 62, "media", "mp4"),
        spread("Drone", 24, 41, "media", "mov"),
        file("Bruiloft Sirel en Dovan.mkv", 18.4, "media"),
        spread("Schermopnames", 60, 7, "media", "mp4"),
      ]),
      folder("AppData", [
        folder("Local", [
          spread("Docker", 12, 38, "archives", "vhdx"),
          spread("Google Chrome", 900, 6.2, "other", "tmp"),
          spread("Temp", 1400, 9.8, "other", "tmp"),
          spread("Packages", 2400, 7.4, "apps", "dll"),
        ]),
        spread("Roaming", 1800, 12.1, "other", "dat"),
      ]),
      folder("Downloads", [
        file("Windows11.iso", 6.1, "archives"),
        file("ubuntu-24.04-desktop.iso", 5.8, "archives"),
        spread("Installers", 40, 14.2, "apps", "exe"),
        spread("Diversen", 300, 9.6, "documents", "pdf"),
        spread("Zip-bestanden", 70, 19.3, "archives", "zip"),
      ]),
      folder("Pictures", [spread("2024", 2600, 18.4, "images", "jpg"), spread("2025", 3100, 22.8, "images", "heic")]),
      folder("Documents", [
        spread("Werk", 800, 6.3, "documents", "docx"),
        spread("Administratie", 400, 2.1, "documents", "pdf"),
        spread("Code", 9000, 4.3, "documents", "ts"),
      ]),
      folder("OneDrive", [
        spread("Gedeeld", 600, 5.2, "documents", "xlsx"),
        spread("Camera-album", 900, 4.6, "images", "jpg"),
      ]),
      folder("Music", [spread("Bibliotheek", 1200, 8.4, "media", "flac")]),
      // Under the 1 MiB below which a snapshot keeps no folder.
      folder("Notities", [small("boodschappen.txt", 12_288, "documents"), small("ideeën.md", 40_960, "documents")]),
      // Reserved but never written: all length, no room on the disk.
      folder("Virtuele schijven", [sparse("ontwikkel.vhdx", 40), sparse("test.vhdx", 24)]),
    ]),
    folder("Public", [spread("Documents", 20, 1.2, "documents", "pdf")]),
  ]),
  folder("Program Files", [
    spread("Adobe", 1200, 14.2, "apps", "dll"),
    spread("Microsoft Office", 2200, 4.8, "apps", "dll"),
    spread("NVIDIA Corporation", 400, 2.9, "apps", "dll"),
    spread("Overig", 3000, 18.4, "apps", "exe"),
  ]),
  folder("Program Files (x86)", [
    folder("Steam", [spread("steamapps", 3000, 96, "apps", "pak"), spread("logs", 50, 0.2, "other", "log")]),
    spread("Overig", 900, 6.2, "apps", "dll"),
  ]),
  folder("Windows", [
    spread("WinSxS", 9000, 12.4, "apps", "dll"),
    spread("System32", 7000, 7.3, "apps", "dll"),
    spread("Installer", 300, 6.1, "apps", "msi"),
    spread("SoftwareDistribution", 400, 6.8, "archives", "cab"),
    spread("Temp", 300, 2.2, "other", "tmp"),
  ]),
  spread("ProgramData", 2200, 11, "other", "dat"),
  file("pagefile.sys", 16, "apps"),
  file("hiberfil.sys", 6.4, "apps"),
  file("swapfile.sys", 0.25, "apps"),
]);

export interface DemoDriveSpec {
  path: string;
  label: string;
  total: number;
  /** Free bytes; null for the system drive, whose free space follows from the sample tree. */
  free: number | null;
  /** Free bytes kept for the system, counted neither as used nor as free. */
  reserved: number;
  removable: boolean;
}

export const DEMO_DRIVES: readonly DemoDriveSpec[] = [
  { path: "C:\\", label: "Windows", total: 953 * GB, free: null, reserved: 0, removable: false },
  { path: "D:\\", label: "Data", total: 1863 * GB, free: 1121 * GB, reserved: 93 * GB, removable: false },
  { path: "E:\\", label: "USB-stick", total: 58 * GB, free: 41 * GB, reserved: 0, removable: true },
];

/** Space used on the system drive besides the sample tree. */
export const SYSTEM_DRIVE_OTHER_USE = 23 * GB;
