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

// An entry taken out of a listing; `folder_path` is the relative path of the
// folder that listed it ("" for the scanned folder itself).
struct LeftOut {
  std::string folder_path;
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  std::uint64_t other = 0;
  std::int64_t modified = 0;
};

// Removes from `l` (the listing of the folder `path`, whose first
// `root_length` bytes are the scanned folder's path) every entry the rules
// exclude, appending each to `out`. The listing stays consistent: names,
// sizes, links and wide sizes of the files kept keep their order.
void filter_listing(const Exclusions& rules, std::string_view path, std::size_t root_length, Listing& l,
                    std::vector<LeftOut>& out);

// The entries left out of a scan, each placed below its folder in `tree`
// (one that is no folder of the tree is dropped), with the rules and totals.
ExcludedEntries gather_left_out(const Tree& tree, std::vector<LeftOut>&& left_out, const ExclusionRules& rules);

}  // namespace tallyroot
