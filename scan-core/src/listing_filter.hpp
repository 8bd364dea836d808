#pragma once
// Applying exclusion rules to one folder's listing before the walk takes it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dir_listing.hpp"
#include "excluded_entries.hpp"
#include "exclusions.hpp"
#include "tree.hpp"

namespace tallyroot {

// An entry taken out of a listing; `parent` identifies the folder that
// listed it: that folder's name's bytes in its own parent's record, which
// build_tree turns into the folder's id (FolderKeys; null for the scanned
// folder itself).
struct LeftOut {
  const char* parent = nullptr;
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  std::uint64_t other = 0;
  std::int64_t modified = 0;
};

// The folder a listing is of: its path, of which the first `root_length`
// bytes are the scanned folder's; its identity for LeftOut::parent; and its
// level below the scanned folder (0 for the scanned folder itself).
struct ListedFolder {
  std::string_view path;
  std::size_t root_length = 0;
  const char* key = nullptr;
  unsigned level = 0;
};

// Removes from `l` every entry the rules exclude, appending each to `out`.
// The listing stays consistent: names, sizes, links and wide sizes of the
// files kept keep their order. The cost per entry does not grow with the
// folder's depth: a path glob is only tried at the depth its '/'s allow.
void filter_listing(const Exclusions& rules, const ListedFolder& folder, Listing& l, std::vector<LeftOut>& out);

// The folders that left something out, for build_tree to find.
FolderKeys left_out_folders(const std::vector<LeftOut>& left_out);

// The entries left out of a scan, each placed below its folder, whose id
// build_tree put in `folders`, with the rules and totals.
ExcludedEntries gather_left_out(const FolderKeys& folders, std::vector<LeftOut>&& left_out, const ExclusionRules& rules);

}  // namespace tallyroot
