// The texts about the trash on each drive and the account of a drive's used space, in Dutch and
// English, merged into the text table (texts.ts).

export const driveNl = {
  driveTrash: "{n} in de prullenbak",
  driveTrashAtLeast: "minstens {n} in de prullenbak",
  trashStaysNote: "De ruimte komt pas vrij als je de prullenbak leegt.",
  freedStays: "de ruimte komt vrij als je de prullenbak leegt",
  openTrash: "Prullenbak openen",
  openTrashFailed: "De prullenbak kon niet worden geopend",
  accountLine: "Schijf: {used} gebruikt, {counted} geteld",
  accountTitle: "Waar de gebruikte ruimte zit",
  accountUsed: "Gebruikt op de schijf (df)",
  accountCounted: "Geteld door de scan",
  accountTrash: "In de prullenbak",
  accountTrashAtLeast: "In de prullenbak (minstens)",
  accountTrashBeyond: "In de prullenbak, buiten de scan",
  accountTrashCounted: "{n} daarvan zat al in de scan",
  accountRest: "De rest",
  accountRestHint: "Gegevens van het bestandssysteem, gereserveerde blokken, snapshots en verwijderde bestanden die nog open zijn.",
  accountDenied: "Onleesbare mappen: {n}. Wat erin zit, valt onder de rest.",
  accountRootHint: "Scan als root (bijvoorbeeld met sudo) om ze mee te tellen.",
  accountMounts: "Andere bestandssystemen hieronder, met hun eigen gebruik (niet in dit getal):",
  accountClamped: "De scan telde meer dan de schijf gebruikt (harde koppelingen of compressie): de rest staat op 0.",
  accountApparent: "Deze scan telde bestandsgroottes, niet de ruimte op schijf: scan op schijfgebruik om de delen te laten kloppen.",
};

export type DriveTextKey = keyof typeof driveNl;

export const driveEn: Record<DriveTextKey, string> = {
  driveTrash: "{n} in the Recycle Bin",
  driveTrashAtLeast: "at least {n} in the Recycle Bin",
  trashStaysNote: "The space is freed only when the Recycle Bin is emptied.",
  freedStays: "the space returns when the Recycle Bin is emptied",
  openTrash: "Open the Recycle Bin",
  openTrashFailed: "The Recycle Bin could not be opened",
  accountLine: "Drive: {used} used, {counted} counted",
  accountTitle: "Where the used space is",
  accountUsed: "Used on the drive (df)",
  accountCounted: "Counted by the scan",
  accountTrash: "In the Recycle Bin",
  accountTrashAtLeast: "In the Recycle Bin (at least)",
  accountTrashBeyond: "In the Recycle Bin, outside the scan",
  accountTrashCounted: "{n} of it was already in the scan",
  accountRest: "The rest",
  accountRestHint: "File system metadata, reserved blocks, snapshots and deleted files still held open.",
  accountDenied: "Folders that could not be read: {n}. What they hold is in the rest.",
  accountRootHint: "Scan as root (with sudo, say) to count them.",
  accountMounts: "Other file systems mounted below, with their own used space (not in this figure):",
  accountClamped: "The scan counted more than the drive uses (hard links or compression): the rest is shown as 0.",
  accountApparent: "This scan counted file lengths, not disk usage: scan by disk usage for the parts to add up.",
};

/** The Linux wording: the English "Recycle Bin" is the Trash there. */
export const driveLinuxEn: Partial<Record<DriveTextKey, string>> = {
  driveTrash: "{n} in the Trash",
  driveTrashAtLeast: "at least {n} in the Trash",
  trashStaysNote: "The space is freed only when the Trash is emptied.",
  freedStays: "the space returns when the Trash is emptied",
  openTrash: "Open the Trash",
  openTrashFailed: "The Trash could not be opened",
  accountTrash: "In the Trash",
  accountTrashAtLeast: "In the Trash (at least)",
  accountTrashBeyond: "In the Trash, outside the scan",
};
