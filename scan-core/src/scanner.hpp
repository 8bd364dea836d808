#pragma once
// The parallel folder walk.

#include <cstdint>
#include <optional>
#include <string>

#include "scan_state.hpp"
#include "scanned.hpp"
#include "tree.hpp"

namespace tallyroot {

// too_many: the walk found more entries than a tree can hold, and stopped.
enum class ScanStatus { not_found, cancelled, finished, too_many };

// Node ids are 32 bits and the highest names no node, so a tree holds at most
// this many folders and files, the scanned folder included.
inline constexpr std::uint64_t kMaxTreeEntries = 4294967295u;

struct ScanOptions {
  std::uint64_t max_entries = kMaxTreeEntries;
  // Where the scanned folder lies in an earlier scan, when one folder of it
  // is scanned again: the length of that scan's path (0: none) and the
  // folder's depth below it. Exclusion globs then see the paths, and the
  // walk the depths, that the earlier scan saw.
  std::size_t root_length = 0;
  unsigned root_level = 0;
  // Whether a link at the scanned path itself is followed. A folder of an
  // earlier scan scanned again is not: that scan listed no link as a folder.
  bool follow_root_link = true;
};

struct ScanOutcome {
  ScanStatus status = ScanStatus::not_found;
  std::optional<Tree> tree;  // set when finished
};

// Threads of a scan's own pool for a machine reporting `processors` logical
// processors: twice that, at least 4 and at most 32; 8 when it reports 0.
unsigned pool_threads(unsigned processors) noexcept;

// The pool size of a scan: the one `state` asks for, else the one set in
// TALLYROOT_THREADS, else pool_threads of the processors this process may
// use. A TALLYROOT_THREADS that is no valid count is said once on standard
// error and left aside.
unsigned scan_threads(const ScanState& state);

// Walks everything below `path` and builds its tree. Blocks until done.
ScanOutcome scan_path(const std::string& path, ScanState& state);
ScanOutcome scan_path_with(const std::string& path, ScanState& state, const ScanOptions& options);

// Frees a record tree without deep native recursion.
void discard(ScannedDir&& root);

// Hands the memory that a dropped tree leaves free in the allocator back to
// the system, so that a program that scans again and again does not keep the
// pages of every tree it has dropped.
void release_dropped_tree_memory();

}  // namespace tallyroot
