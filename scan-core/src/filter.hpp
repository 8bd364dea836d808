#pragma once
// A filter over the whole tree: which files match, and for every folder the
// totals of the matching files below it. The totals are computed in one
// parallel pass and kept out of line, beside the tree, while the filter is
// active; the queries then answer for the matching files only.
//
// A file matches when every part that is set holds:
//   name        its name, or the name of a folder above it (the scanned
//               folder's own name excepted), matches the pattern. A pattern
//               holding *, ? or [ is a glob over the whole name; any other
//               is a substring. Both ignore ASCII case.
//   categories  its category is one of them
//   min_size    its size (a linked file's whole size) is at least this
//   after       its modification time is at or after this (seconds)
//   before      its modification time is before this (seconds)
// A folder matches when at least one matching file lies below it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "saturating.hpp"
#include "tree.hpp"

namespace tallyroot {

// The longest pattern a filter takes, in bytes.
inline constexpr std::size_t kMaxFilterPattern = 4096;

struct FilterSpec {
  std::string name;
  std::uint8_t categories = 0;  // bit i: Category i; 0 is every category
  std::uint64_t min_size = 0;
  std::optional<std::int64_t> modified_before;
  std::optional<std::int64_t> modified_after;

  bool empty() const noexcept {
    return name.empty() && categories == 0 && min_size == 0 && !modified_before && !modified_after;
  }
};

enum class FilterError {
  bad_pattern,     // a glob that does not parse (an unclosed [) or a pattern too long
  name_not_utf8,   // the pattern is not valid UTF-8
  empty_range,     // before is at or below after: no time lies in between
};

std::optional<FilterError> check_filter(const FilterSpec& spec);

// True when `pattern` is taken as a glob rather than a substring.
bool is_glob(std::string_view pattern) noexcept;
// True when every [ of the glob has its closing ].
bool glob_well_formed(std::string_view pattern) noexcept;
// The glob (in ASCII lower case) over a whole name, ignoring ASCII case.
bool glob_matches(const std::string& folded_pattern, std::string_view name);

// The matching totals of one folder.
struct FilterSums {
  CategoryTotals totals{};
  std::uint64_t files = 0;
  std::int64_t newest = -1;  // of the matching files; -1 while there is none

  std::uint64_t size() const noexcept {
    std::uint64_t s = 0;
    for (std::uint64_t t : totals) s = saturating_add(s, t);
    return s;
  }
  void add(const FilterSums& o) noexcept {
    for (std::size_t i = 0; i < kCategoryCount; ++i) totals[i] = saturating_add(totals[i], o.totals[i]);
    files = saturating_add(files, o.files);
    newest = std::max(newest, o.newest);
  }
};

// Per node: kFileMatches on a matching file, kNameMatches on a folder whose
// own name or an ancestor's matches the name part.
enum FilterMark : std::uint8_t { kFileMatches = 1u << 0, kNameMatches = 1u << 1 };

struct FilterState {
  FilterSpec spec;
  std::string folded;                // the pattern in ASCII lower case
  bool glob = false;
  // The shapes of glob most patterns have, matched without the glob
  // matcher: '*', "*.iso", "IMG_*", "*backup*"; `literal` is the part
  // between the stars, in lower case.
  enum class Shape : std::uint8_t { any_glob, everything, ending, beginning, inside } shape = Shape::any_glob;
  std::string literal;
  std::vector<std::uint8_t> marks;   // per node id
  std::vector<FilterSums> folders;   // per folder data index
  // The matching files of the tree's largest-files index, in its order: the
  // largest matches of a big subtree are read from it without passing over
  // every file that does not match.
  std::vector<NodeId> by_size;

  // Bytes the arrays take.
  std::size_t memory() const noexcept {
    return marks.capacity() * sizeof(std::uint8_t) + folders.capacity() * sizeof(FilterSums) +
           by_size.capacity() * sizeof(NodeId);
  }
};

// Asked before the pass, between its pieces and after it: true stops it.
using FilterStop = std::function<bool()>;

// Computes the filter's totals for every attached folder of `tree`, in one
// parallel pass. `spec` must have passed check_filter. Null when `stop` said
// so (it may be called from several threads at once).
std::unique_ptr<FilterState> compute_filter(const Tree& tree, FilterSpec spec, const FilterStop& stop = {});

// Whether the file or folder `name` matches the name part alone.
bool name_matches(const FilterState& state, std::string_view name);

// Keeping the totals right as nodes leave and rejoin their parents (called
// by removal.cpp with the filter active). detach: `id` has just left its
// parent's list; attach: `id` has just rejoined it, and its subtree's marks
// and totals are computed afresh. resize: an attached file's size in the sums
// went from `before` to its current size.
void filter_detach(Tree& tree, NodeId id);
void filter_attach(Tree& tree, NodeId id);
void filter_resize(Tree& tree, NodeId file, std::uint64_t before);
// After nodes were put back (each through filter_attach): the matching files
// below them that the size-ordered list lacks join it, in its order.
void filter_list_restored(Tree& tree, std::span<const NodeId> restored);

// What the queries show of a node: the tree's own figures without a filter,
// the matching ones with it.
inline bool shown(const Tree& tree, NodeId id) noexcept {
  const FilterState* f = tree.filter();
  if (!f) return true;
  const Node& n = tree.node(id);
  return n.is_folder() ? f->folders[n.folder].files > 0 : (f->marks[id] & kFileMatches) != 0;
}
inline std::uint64_t shown_size(const Tree& tree, NodeId id) noexcept {
  const FilterState* f = tree.filter();
  const Node& n = tree.node(id);
  if (!f || !n.is_folder()) return n.size;
  return f->folders[n.folder].size();
}
inline std::uint64_t shown_files(const Tree& tree, NodeId id) noexcept {
  const FilterState* f = tree.filter();
  const Node& n = tree.node(id);
  if (!f || !n.is_folder()) return tree.files(id);
  return f->folders[n.folder].files;
}
inline std::int64_t shown_modified(const Tree& tree, NodeId id) noexcept {
  const FilterState* f = tree.filter();
  const Node& n = tree.node(id);
  if (!f || !n.is_folder()) return tree.modified(id);
  return std::max<std::int64_t>(f->folders[n.folder].newest, 0);
}
inline CategoryTotals shown_totals(const Tree& tree, NodeId id) noexcept {
  const FilterState* f = tree.filter();
  const Node& n = tree.node(id);
  if (!f || !n.is_folder()) return tree.totals(id);
  return f->folders[n.folder].totals;
}

}  // namespace tallyroot
