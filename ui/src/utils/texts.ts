// The interface's text table in Dutch (default and fallback) and English.

export type Language = "nl" | "en";
export const LANGUAGES: readonly Language[] = ["nl", "en"];

/** The platform a text is shown on: Linux replaces a few Windows words. */
export type Platform = "linux" | "windows";

const nl = {
  metaTitle: "Tallyroot",
  metaDescription: "Tallyroot laat zien wat je schijf vult, een product van Brakton.",
  appHeading: "Tallyroot",
  settingsTitle: "Weergave",
  modeLight: "Licht",
  modeDark: "Donker",
  modeAuto: "Automatisch",
  languageLabel: "Taal",
  measureLabel: "Grootte",
  measureDisk: "Op schijf",
  measureApparent: "Bestandsgrootte",
  measureDiskNote: "op schijf",
  measureApparentNote: "bestandsgrootte",
  updateHistory: "Eerdere updates",
  updateHistoryTitle: "Updates",
  updateHistoryVersion: "Versie {version}",
  updateHistoryCurrent: "Deze versie",
  closeBtn: "Sluiten",
  undo: "Ongedaan maken",
  menuOpen: "Menu openen",
  menuTitle: "Menu",
  versionLabel: "Versie {version}",
  versionBuild: "build {build}",
  pickDrive: "Kies een schijf",
  pickFolder: "Map kiezen",
  pickFolderDesc: "Scan één map",
  scan: "Scannen",
  stop: "Stoppen",
  free: "{n} vrij",
  of: "van {n}",
  freeShort: "vrij",
  files: "{n} bestanden",
  folders: "{n} mappen",
  driveLocal: "Lokale schijf",
  driveRemovable: "USB-stick",
  noDrives: "Geen schijven gevonden. Kies een map om te scannen.",
  demoBadge: "Voorbeeld met voorbeeldgegevens",
  scanningTitle: "Bezig met scannen",
  scanFound: "{n} gevonden",
  scanDenied: "{n} mappen konden niet worden gelezen",
  scanNotFound: "Deze map bestaat niet (meer).",
  scanTooMany: "Deze map bevat te veel items om te tellen.",
  scanStopped: "Scan gestopt",
  resultTitle: "Resultaat",
  newScan: "Nieuwe scan",
  rescan: "Opnieuw scannen",
  backToHome: "Terug naar schijven",
  tabFolders: "Inhoud",
  tabLargest: "Grootste bestanden",
  smaller: "Kleinere items",
  moreItems: "Nog {n} kleinere items",
  emptyFolder: "Deze map is leeg.",
  openExplorer: "Openen in Verkenner",
  copyPath: "Pad kopiëren",
  pathCopied: "Pad gekopieerd",
  revealFailed: "Geen bestandsbeheer gevonden om dit te tonen",
  addCleanup: "Toevoegen aan opruimlijst",
  removeCleanup: "Uit opruimlijst halen",
  inCleanup: "In opruimlijst",
  cleanupTitle: "Opruimlijst",
  cleanupOpen: "Opruimlijst openen ({n})",
  cleanupEmpty: "Nog niets gekozen. Voeg mappen of bestanden toe met het prullenbakje in de lijst.",
  freeUp: "{n} vrijmaken",
  toBin: "Naar prullenbak",
  confirm: "Zeker weten? {n} items",
  freed: "{n} vrijgemaakt",
  freedLabel: "Vrijgemaakt",
  freedSub: "naar de prullenbak",
  freedToast: "{n} naar de prullenbak",
  toBinFailed: "Verplaatsen naar de prullenbak is niet gelukt",
  undoDone: "{n} items teruggezet",
  undoFailed: "Terugzetten is niet gelukt",
  protected: "Beschermd door Windows",
  skipped: "{n} beschermde items overgeslagen",
  upOneLevel: "Eén niveau omhoog",
  zoomInto: "Inzoomen op {name}",
  chartLabel: "Verdeling van {name}: grootste is {top}, {size}",
  chartLabelEmpty: "Verdeling van {name}",
  share: "{pct} van {name}",
  restCard: "{n} kleinere items, {size}",
  catMedia: "Video's en audio",
  catImages: "Afbeeldingen",
  catDocuments: "Documenten",
  catApps: "Apps en code",
  catArchives: "Archieven",
  catOther: "Systeem en overig",
  categoriesTitle: "Soorten bestanden",
  scanTime: "Gescand in {s} s",
  cloudOnly: "Alleen online",
  denied: "Geen toegang",
  hiddenLevels: "Tussenliggende mappen",
  filesOne: "{n} bestand",
  moreItemsOne: "Nog {n} kleiner item",
  confirmOne: "Zeker weten? {n} item",
  undoDoneOne: "{n} item teruggezet",
  skippedOne: "{n} beschermd item overgeslagen",
} as const;

/** The key set, defined by the Dutch table. */
export type TranslationKey = keyof typeof nl;

const en: Record<TranslationKey, string> = {
  metaTitle: "Tallyroot",
  metaDescription: "Tallyroot shows what fills your drive, a product by Brakton.",
  appHeading: "Tallyroot",
  settingsTitle: "Appearance",
  modeLight: "Light",
  modeDark: "Dark",
  modeAuto: "Automatic",
  languageLabel: "Language",
  measureLabel: "Size",
  measureDisk: "On disk",
  measureApparent: "Apparent size",
  measureDiskNote: "on disk",
  measureApparentNote: "apparent size",
  updateHistory: "Earlier updates",
  updateHistoryTitle: "Updates",
  updateHistoryVersion: "Version {version}",
  updateHistoryCurrent: "This version",
  closeBtn: "Close",
  undo: "Undo",
  menuOpen: "Open menu",
  menuTitle: "Menu",
  versionLabel: "Version {version}",
  versionBuild: "build {build}",
  pickDrive: "Choose a drive",
  pickFolder: "Choose folder",
  pickFolderDesc: "Scan a single folder",
  scan: "Scan",
  stop: "Stop",
  free: "{n} free",
  of: "of {n}",
  freeShort: "free",
  files: "{n} files",
  folders: "{n} folders",
  driveLocal: "Local disk",
  driveRemovable: "USB drive",
  noDrives: "No drives found. Choose a folder to scan.",
  demoBadge: "Preview with sample data",
  scanningTitle: "Scanning",
  scanFound: "{n} found",
  scanDenied: "{n} folders could not be read",
  scanNotFound: "This folder does not exist (anymore).",
  scanTooMany: "This folder holds too many items to count.",
  scanStopped: "Scan stopped",
  resultTitle: "Result",
  newScan: "New scan",
  rescan: "Scan again",
  backToHome: "Back to drives",
  tabFolders: "Contents",
  tabLargest: "Largest files",
  smaller: "Smaller items",
  moreItems: "{n} more smaller items",
  emptyFolder: "This folder is empty.",
  openExplorer: "Show in Explorer",
  copyPath: "Copy path",
  pathCopied: "Path copied",
  revealFailed: "No file manager could show this",
  addCleanup: "Add to cleanup list",
  removeCleanup: "Remove from cleanup list",
  inCleanup: "In cleanup list",
  cleanupTitle: "Cleanup list",
  cleanupOpen: "Open cleanup list ({n})",
  cleanupEmpty: "Nothing chosen yet. Add folders or files with the bin icon in the list.",
  freeUp: "Free up {n}",
  toBin: "Move to Recycle Bin",
  confirm: "Are you sure? {n} items",
  freed: "{n} freed",
  freedLabel: "Freed",
  freedSub: "moved to the Recycle Bin",
  freedToast: "{n} moved to the Recycle Bin",
  toBinFailed: "Moving to the Recycle Bin failed",
  undoDone: "{n} items restored",
  undoFailed: "Restoring failed",
  protected: "Protected by Windows",
  skipped: "{n} protected items skipped",
  upOneLevel: "Up one level",
  zoomInto: "Zoom into {name}",
  chartLabel: "Breakdown of {name}: largest is {top}, {size}",
  chartLabelEmpty: "Breakdown of {name}",
  share: "{pct} of {name}",
  restCard: "{n} smaller items, {size}",
  catMedia: "Video and audio",
  catImages: "Images",
  catDocuments: "Documents",
  catApps: "Apps and code",
  catArchives: "Archives",
  catOther: "System and other",
  categoriesTitle: "File types",
  scanTime: "Scanned in {s} s",
  cloudOnly: "Online only",
  denied: "No access",
  hiddenLevels: "Folders in between",
  filesOne: "{n} file",
  moreItemsOne: "{n} more smaller item",
  confirmOne: "Are you sure? {n} item",
  undoDoneOne: "{n} item restored",
  skippedOne: "{n} protected item skipped",
};

export const TRANSLATIONS: Record<Language, Partial<Record<TranslationKey, string>>> = { nl, en };

/** The Linux wording that replaces the Windows words of a few texts. */
export const LINUX_TEXTS: Record<Language, Partial<Record<TranslationKey, string>>> = {
  nl: {
    openExplorer: "Tonen in bestandsbeheer",
    protected: "Beschermd door het systeem",
  },
  en: {
    openExplorer: "Show in file manager",
    protected: "Protected by the system",
    toBin: "Move to Trash",
    freedToast: "{n} moved to the Trash",
    freedSub: "moved to the Trash",
    toBinFailed: "Moving to the Trash failed",
  },
};

/** The text of a key in a language, falling back to Dutch when that language lacks it. */
export function t(language: Language, key: TranslationKey, platform: Platform = "windows"): string {
  if (platform === "linux") {
    const linux = LINUX_TEXTS[language]?.[key];
    if (linux !== undefined) return linux;
  }
  return TRANSLATIONS[language]?.[key] ?? nl[key];
}

export type TextValues = Record<string, string | number>;

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** `t` with its {placeholders} filled in one pass; unknown placeholders stay as written. */
export function tf(language: Language, key: TranslationKey, values: TextValues, platform: Platform = "windows"): string {
  return t(language, key, platform).replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

/** The texts that count something, each with its form for exactly one. */
export const SINGULAR: Partial<Record<TranslationKey, TranslationKey>> = {
  files: "filesOne",
  moreItems: "moreItemsOne",
  confirm: "confirmOne",
  undoDone: "undoDoneOne",
  skipped: "skippedOne",
};

/** `tf` for a text about `count` things: its singular form when the count is exactly one. */
export function tn(
  language: Language,
  key: TranslationKey,
  count: number,
  values: TextValues,
  platform: Platform = "windows",
): string {
  return tf(language, count === 1 ? (SINGULAR[key] ?? key) : key, values, platform);
}
