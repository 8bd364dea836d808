#pragma once
// Reads a scan saved in ncdu's JSON export format (major version 1, as
// written by ncdu, gdu and Tallyroot) into a tree, streaming.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tree.hpp"

namespace tallyroot {

struct ImportOptions {
  bool apparent = false;  // the measure: false takes `dsize`, true `asize`
  std::uint64_t max_entries = 4294967295u;
  std::size_t max_depth = 100000;  // folders inside folders
  // The most memory the records and the tree may need, in bytes; 0 takes
  // half of the memory the system has available when the import starts.
  std::uint64_t max_memory = 0;
  const std::atomic<bool>* cancel = nullptr;  // when it turns true, the import stops: outcome.cancelled
};

// Why an import failed. Each side renders it in its own language: the bridge
// in Dutch (ImportOutcome::error), a terminal in English.
enum class ImportProblem : std::uint8_t {
  none,
  // About the file as a whole.
  not_found,
  no_access,
  not_a_file,
  cancelled,
  out_of_memory,
  too_large,  // the tree would need more memory than `limit` bytes
  // At a place in the file.
  read_failed,
  shortened,  // the file got shorter while it was read
  ends_early,
  expected_key,
  expected_colon,
  expected_value,
  expected_comma_or_brace,
  expected_comma_or_bracket,
  trailing_text,
  nested_too_deep,
  invalid_number,
  invalid_literal,
  invalid_escape,
  lone_surrogate,
  control_character,
  text_too_long,
  expected_number_or_folder,
  expected_number,
  expected_metadata,
  expected_folder,
  not_version_1,
  no_folders,
  folder_starts_with_object,
  missing_name,
  invalid_name,
  name_too_long,
  negative_number,    // at `key`
  not_whole_number,   // at `key`
  too_many_entries,
  too_many_names,
};

struct ImportError {
  ImportProblem problem = ImportProblem::none;
  std::uint64_t line = 0, column = 0;  // 1-based; 0 when the problem has no place
  std::string key;                     // the member a number problem is about
  std::uint64_t limit = 0;             // too_large: the memory limit in bytes
};

enum class TextLanguage { dutch, english };

// "regel 3, kolom 17: verwachtte ':'" or "line 3, column 17: expected ':'".
std::string import_error_text(const ImportError& error, TextLanguage language);

// The problem's stable name, as the page knows it: "expected_colon".
std::string_view import_problem_name(ImportProblem problem);
// The failure for a page to word in its own language:
// "import:KIND:LINE:COLUMN", then ":KEY" for a number problem and ":BYTES"
// (the memory limit) for too_large. LINE and COLUMN are 0 when the problem
// is about the whole file.
std::string import_error_code(const ImportError& error);

struct ImportOutcome {
  std::optional<Tree> tree;  // set on success
  ImportError failure;       // else why
  std::string error;         // and the same in Dutch, e.g. "regel 3, kolom 17: verwachtte ':'"
  std::uint64_t dirs = 0;
  std::uint64_t denied = 0;  // folders marked with a read error
  // Entries marked "excluded", which are in no folder's size, and their
  // sizes in the chosen measure.
  std::uint64_t excluded = 0;
  std::uint64_t excluded_bytes = 0;
  bool cancelled = false;
};

// Fills `buffer` with up to `capacity` bytes; 0 at the end, -1 on a read
// error, kSourceShortened when a file ends before the size it had at the start.
using ImportSource = std::function<long(char* buffer, std::size_t capacity)>;
inline constexpr long kSourceShortened = -2;

// What a failed import answers over the bridge: the bridge's fixed text for
// a missing or unreadable file, a cancel and a lack of memory (as
// `outcome.error` has it), the code of import_error_code for the rest.
std::string import_bridge_error(const ImportOutcome& outcome);

ImportOutcome import_ncdu(const ImportSource& source, const ImportOptions& options = {});
ImportOutcome import_ncdu_text(std::string_view text, const ImportOptions& options = {});
// A file that is not there, not a regular file or unreadable fails with a
// text saying so ("niet gevonden", "geen bestand"). Only a regular file is
// opened, and without waiting on it; it is read up to the size it had when
// it was opened.
ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options = {});

// Half of the memory the system has available now, in bytes.
std::uint64_t import_memory_share();

}  // namespace tallyroot
