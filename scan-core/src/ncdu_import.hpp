#pragma once
// Reads a scan saved in ncdu's JSON export format (major version 1, as
// written by ncdu, gdu and Tallyroot) into a tree, streaming.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tree.hpp"

namespace tallyroot {

struct ImportOptions {
  bool apparent = false;  // the measure: false takes `dsize`, true `asize`
  std::uint64_t max_entries = 4294967295u;
  std::size_t max_depth = 100000;  // folders inside folders
  const std::atomic<bool>* cancel = nullptr;  // when it turns true, the import stops: outcome.cancelled
};

struct ImportOutcome {
  std::optional<Tree> tree;  // set on success
  std::string error;         // else where and what, e.g. "regel 3, kolom 17: verwachtte ':'"
  std::uint64_t dirs = 0;
  std::uint64_t denied = 0;  // folders marked with a read error
  bool cancelled = false;
};

// Fills `buffer` with up to `capacity` bytes; 0 at the end, -1 on a read error.
using ImportSource = std::function<long(char* buffer, std::size_t capacity)>;

ImportOutcome import_ncdu(const ImportSource& source, const ImportOptions& options = {});
ImportOutcome import_ncdu_text(std::string_view text, const ImportOptions& options = {});
// A file that is not there, not a regular file or unreadable fails with a
// text saying so ("niet gevonden", "geen bestand").
ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options = {});

}  // namespace tallyroot
