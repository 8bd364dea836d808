#pragma once
// The fixed error texts of the bridge commands, each written here once. They
// go out exactly as they stand; the page keeps the same set under the same
// names (ui/src/backend/errors.ts) and compares errors with it.

#include <string_view>

namespace tallyroot {

// The id names no node, or there is no tree to look in.
inline constexpr std::string_view kUnknown = "onbekend";
// A command that needs a tree before any scan has produced one.
inline constexpr std::string_view kNoScan = "geen scan";
// A scanId of a tree that has since been replaced.
inline constexpr std::string_view kStaleScan = "verouderde scan";
// A command that would touch the disk through a tree read from a file.
inline constexpr std::string_view kReadOnlyScan = "alleen-lezen scan";
// More ids in one call than the command takes.
inline constexpr std::string_view kTooManyIds = "te veel ids";
// A command that runs apart and was cancelled: by a newer scan or file, by
// Stop, or because the program is stopping.
inline constexpr std::string_view kCancelledOpen = "afgebroken";
// The file to write exists already.
inline constexpr std::string_view kExists = "bestaat al";
// A folder, file or snapshot that is not there.
inline constexpr std::string_view kNotFound = "niet gevonden";
// A folder that may not be read.
inline constexpr std::string_view kNoAccess = "geen toegang";
inline constexpr std::string_view kDiskFull = "schijf vol";
inline constexpr std::string_view kNotAbsolute = "geen absoluut pad";
inline constexpr std::string_view kOutOfMemory = "te weinig geheugen";
// get_growth without a chosen snapshot of the current tree.
inline constexpr std::string_view kNoComparison = "geen vergelijking";
inline constexpr std::string_view kUnreadableSnapshot = "onleesbare momentopname";
inline constexpr std::string_view kNoFileManager = "tonen in bestandsbeheer is hier niet beschikbaar";

// A filter that cannot be applied: a glob that does not parse (an unclosed
// [) or a pattern longer than the filter takes.
inline constexpr std::string_view kBadPattern = "ongeldig patroon";
// A filter's name pattern that is not valid UTF-8.
inline constexpr std::string_view kPatternNotUtf8 = "patroon is geen UTF-8";
// A negative or fractional minimum size.
inline constexpr std::string_view kBadMinSize = "ongeldige minimale grootte";
// A time that is not a whole number of seconds, or modifiedBefore at or
// below modifiedAfter, so that no time lies between them.
inline constexpr std::string_view kBadDateRange = "ongeldige periode";
inline constexpr std::string_view kUnknownCategory = "onbekende categorie";
// An id that names a file where a folder is wanted.
inline constexpr std::string_view kNotFolder = "geen map";
// A folder holding more entries than a tree can take.
inline constexpr std::string_view kTooManyEntries = "te veel items";
// A sort key or order a list does not know.
inline constexpr std::string_view kUnknownSort = "onbekende sortering";

struct WireError {
  std::string_view name;  // the page's name of the text
  std::string_view text;
};

// Every text above with the page's name for it.
inline constexpr WireError kWireErrors[] = {
    {"unknown", kUnknown},
    {"noScan", kNoScan},
    {"staleScan", kStaleScan},
    {"readOnlyScan", kReadOnlyScan},
    {"tooManyIds", kTooManyIds},
    {"cancelled", kCancelledOpen},
    {"exists", kExists},
    {"notFound", kNotFound},
    {"noAccess", kNoAccess},
    {"diskFull", kDiskFull},
    {"notAbsolute", kNotAbsolute},
    {"outOfMemory", kOutOfMemory},
    {"noComparison", kNoComparison},
    {"unreadableSnapshot", kUnreadableSnapshot},
    {"noFileManager", kNoFileManager},
    {"badPattern", kBadPattern},
    {"patternNotUtf8", kPatternNotUtf8},
    {"badMinSize", kBadMinSize},
    {"badDateRange", kBadDateRange},
    {"unknownCategory", kUnknownCategory},
    {"unknownSort", kUnknownSort},
    {"notFolder", kNotFolder},
    {"tooManyEntries", kTooManyEntries},
};

}  // namespace tallyroot
