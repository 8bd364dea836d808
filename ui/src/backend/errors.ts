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
  /** A filter's glob that does not parse (an unclosed [), or a pattern longer than 4096 bytes. */
  badPattern: "ongeldig patroon",
  /** A filter's name pattern that is not valid UTF-8. */
  patternNotUtf8: "patroon is geen UTF-8",
  /** A negative or fractional minimum size. */
  badMinSize: "ongeldige minimale grootte",
  /** A time that is not whole seconds, or modifiedBefore at or below modifiedAfter. */
  badDateRange: "ongeldige periode",
  /** A category name that is none of the six. */
  unknownCategory: "onbekende categorie",
  /** A sort key or order get_children does not know. */
  unknownSort: "onbekende sortering",
} as const;

