#pragma once
// A tree against an earlier snapshot of the same root: folders are matched by
// their path of names from the root.
//
// A snapshot keeps every folder at or above its threshold whose name is not
// too long, so the child folders it lists of a kept folder are all of that
// folder's children that were that large. A folder it does not hold is
// therefore known only under a kept parent: now at or above the threshold it
// grew past it (it was smaller then, or not there at all); now below it, it
// may have been there all along, just as small. The snapshot never tells a
// new folder from one that was small.
//
// Which changes are listed: a folder that grew past the threshold (or is
// gone) is listed when its parent is not, and none of the folders below it
// are. Any other folder is
// listed when no single child folder accounts for at least half of its change
// in the same direction; so one change deep down is listed once, at the
// deepest folder that holds it, and not again for each folder above it.
//
// A size at the ceiling of the sums (kSaturated) may hold more than it says:
// a change measured against one is the least the change can be, and two
// sizes at the ceiling show no change.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/snapshot_format.hpp"
#include "tree.hpp"

namespace tallyroot {

inline constexpr std::size_t kMaxChangeIds = 1000;
inline constexpr std::uint64_t kMaxGrowthItems = 1000;

struct Baseline {
  std::uint64_t generation = 0;  // of the tree it was matched against
  std::string key;
  Snapshot snapshot;
  std::vector<NodeId> matched;                       // per snapshot folder: the tree's folder there, or kNoNode
  std::unordered_map<NodeId, std::uint32_t> folder;  // tree folder to snapshot folder
};

// Matches every folder of the snapshot with the tree's folder at the same
// path. Callers hold the tree's shared lock.
void match_baseline(const Tree& tree, Baseline& baseline);

// What the baseline says of one folder of the tree.
struct SizeThen {
  enum class Kind {
    unknown,  // a file, an unknown id, a folder no longer in the tree, or one the snapshot cannot speak of
    size,     // its size then is `size`
    past,     // not in the snapshot under a kept parent, and now at or above its threshold
  };
  Kind kind = Kind::unknown;
  std::uint64_t size = 0;
};

// Per id: what the baseline knows of the folder's size then.
std::vector<SizeThen> baseline_sizes(const Tree& tree, const Baseline& baseline, std::span<const NodeId> ids);

// `past`: grew past the snapshot's threshold (its `before` is 0: it was
// smaller than the threshold then, or not there).
enum class ChangeStatus { past, grown, shrunk, gone };

struct Change {
  NodeId id = kNoNode;  // for a gone folder, its nearest ancestor still in the tree
  std::string name;     // raw bytes
  std::string path;     // raw bytes, relative to the root, "/" between names
  std::uint64_t size = 0;
  std::uint64_t before = 0;
  ChangeStatus status = ChangeStatus::grown;
};

struct Growth {
  std::vector<Change> grew;    // largest increase first
  std::vector<Change> shrank;  // largest decrease first
};

// Callers hold the tree's shared lock.
Growth growth_since(const Tree& tree, const Baseline& baseline, std::uint64_t limit);

}  // namespace tallyroot
