// The native side's fixed error texts, as they arrive in a rejected command. The page compares
// errors with these, never with its own copies of the words; bridgeCommands.json holds the native
// side's list and a test keeps the two the same.
export const BRIDGE_ERRORS = {
  /** The id names no node, or there is no tree to look in. */
  unknown: "onbekend",
  /** A command that needs a tree before any scan has produced one. */
  noScan: "geen scan",
  /** A scanId of a tree that has since been replaced. */
  staleScan: "verouderde scan",
  /** A command that would touch the disk through a tree read from a file. */
  readOnlyScan: "alleen-lezen scan",
  /** More ids in one call than the command takes. */
  tooManyIds: "te veel ids",
  /** An open_scan that a newer scan, another file or Stop took over from. */
  cancelled: "afgebroken",
  /** The file to write exists already. */
  exists: "bestaat al",
  /** A folder, file or snapshot that is not there. */
  notFound: "niet gevonden",
  noAccess: "geen toegang",
  diskFull: "schijf vol",
  notAbsolute: "geen absoluut pad",
  outOfMemory: "te weinig geheugen",
  /** Growth asked for without a chosen snapshot of the current tree. */
  noComparison: "geen vergelijking",
  unreadableSnapshot: "onleesbare momentopname",
  noFileManager: "tonen in bestandsbeheer is hier niet beschikbaar",
} as const;

