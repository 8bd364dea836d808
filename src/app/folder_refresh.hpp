#pragma once
// Scanning one folder of the current tree again and putting the result in
// place of what the tree held below it (refresh.hpp), as a new generation of
// the tree.
//
// The walk runs without any lock of the tree slot; only the splice holds it,
// exclusively. The folder keeps its id. Ids of the nodes after its subtree
// move by the difference in size, and those below it name nothing: the new
// tree is a new generation, so every command that checks a scanId refuses
// the old ids, and Splice::moved says what each old id became. The last
// move's record is carried over to the new ids; items of it that lay below
// the folder can still come back from the trash, but not into the tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "refresh.hpp"

namespace tallyroot {

struct RefreshResult {
  std::uint64_t from = 0;     // the generation the splice was made in
  std::uint64_t scan_id = 0;  // the new tree's generation
  Splice splice;
  std::uint64_t size = 0;        // the folder's, afterwards
  std::uint64_t files = 0;
  std::uint64_t root_size = 0;   // the whole tree's, afterwards
  std::uint64_t root_files = 0;
};

struct RefreshOutcome {
  // A bridge error text (wire_errors.hpp): kNoScan, kStaleScan,
  // kReadOnlyScan, kUnknown (no such id), kNotFolder, kNotFound (the folder
  // was moved away, here or on the disk), kNoAccess (it cannot be read any
  // more), kTooManyEntries, kCancelledOpen (a newer scan, file or refresh
  // came first). On any error the tree stays as it was.
  std::optional<std::string_view> error;
  RefreshResult result;
};

// Scans the folder `id` of the tree of generation `scan_id` again, with the
// tree's measure and exclusion rules, and installs the spliced tree. Blocks
// until done; call it with no lock of the tree slot held. It stops an older
// refresh's walk and waits for its turn (refresh_turns.hpp); an id of a tree
// that only followed refreshes replaced since is carried over to the newest.
RefreshOutcome refresh_folder(AppState& app, NodeId id, std::uint64_t scan_id);

// The same, for the holder of a turn of `kind`: stops no other walk and
// carries no id over. A followed refresh's walk stops for a user's refresh
// (kCancelledOpen) and leaves its step in the turns.
RefreshOutcome refresh_in_turn(AppState& app, NodeId id, std::uint64_t scan_id, RefreshTurns::Kind kind);

// The folder of the current tree at `path` (the tree's root path, then names
// joined as the system joins them), for callers that know a path rather than
// an id, with the generation it belongs to; nullopt when no attached folder
// of the tree lies there.
struct FolderAt {
  NodeId id = kNoNode;
  std::uint64_t scan_id = 0;
};
std::optional<FolderAt> find_folder(AppState& app, std::string_view path);

}  // namespace tallyroot
