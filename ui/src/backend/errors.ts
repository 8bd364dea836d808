// The native side's fixed error texts, as they arrive in a rejected command. The page compares
// errors with these, never with its own copies of the words; bridgeCommands.json holds the native
// side's list and a test keeps the two the same.
import type { TextValues, TranslationKey } from "../utils/texts";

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
  /** An id of a file where refresh_folder wants a folder. */
  notFolder: "geen map",
  /** A folder scanned again that holds more entries than a tree can take. */
  tooManyEntries: "te veel items",
} as const;


/** The text of each kind of import failure, by the native side's stable name. */
const IMPORT_KINDS: Record<string, TranslationKey> = {
  not_found: "importNotFound",
  no_access: "importNoAccess",
  not_a_file: "importNotAFile",
  cancelled: "importCancelled",
  out_of_memory: "importOutOfMemory",
  too_large: "importTooLarge",
  read_failed: "importReadFailed",
  shortened: "importShortened",
  ends_early: "importEndsEarly",
  expected_key: "importExpectedKey",
  expected_colon: "importExpectedColon",
  expected_value: "importExpectedValue",
  expected_comma_or_brace: "importExpectedCommaOrBrace",
  expected_comma_or_bracket: "importExpectedCommaOrBracket",
  trailing_text: "importTrailingText",
  nested_too_deep: "importNestedTooDeep",
  invalid_number: "importInvalidNumber",
  invalid_literal: "importInvalidLiteral",
  invalid_escape: "importInvalidEscape",
  lone_surrogate: "importLoneSurrogate",
  control_character: "importControlCharacter",
  text_too_long: "importTextTooLong",
  expected_number_or_folder: "importExpectedNumberOrFolder",
  expected_number: "importExpectedNumber",
  expected_metadata: "importExpectedMetadata",
  expected_folder: "importExpectedFolder",
  not_version_1: "importNotVersion1",
  no_folders: "importNoFolders",
  folder_starts_with_object: "importFolderStartsWithObject",
  missing_name: "importMissingName",
  invalid_name: "importInvalidName",
  name_too_long: "importNameTooLong",
  negative_number: "importNegativeNumber",
  not_whole_number: "importNotWholeNumber",
  too_many_entries: "importTooManyEntries",
  too_many_names: "importTooManyNames",
};

/** A failed open_scan's code: "import:KIND:LINE:COLUMN", then the member a number problem is about, or
 *  the memory limit in bytes of too_large. LINE and COLUMN are 0 for a problem of the whole file. */
const IMPORT_CODE = /^import:([a-z0-9_]+):(\d+):(\d+)(?::(.*))?$/s;

export interface ImportFailure {
  kind: string;
  line: number;
  column: number;
  /** The member of a number problem, or the memory limit of too_large. */
  detail?: string;
}

/** The parts of an import failure's code, or null for any other error text. */
export function parseImportError(error: string): ImportFailure | null {
  const m = IMPORT_CODE.exec(error);
  if (!m) return null;
  return { kind: m[1], line: Number(m[2]), column: Number(m[3]), ...(m[4] !== undefined ? { detail: m[4] } : {}) };
}

/** An open_scan failure worded by `tf` in the page's language; any other error text as it came. */
export function importErrorText(error: string, tf: (key: TranslationKey, values: TextValues) => string): string {
  const failure = parseImportError(error);
  if (!failure) return error;
  const key = IMPORT_KINDS[failure.kind];
  const values: TextValues = { key: failure.detail ?? "", kind: failure.kind };
  if (failure.kind === "too_large") values.mb = Math.floor(Number(failure.detail ?? 0) / 1_000_000);
  const problem = key ? tf(key, values) : tf("importUnknown", values);
  return failure.line > 0 ? tf("importAt", { line: failure.line, column: failure.column, problem }) : problem;
}
