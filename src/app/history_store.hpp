#pragma once
// The snapshots on disk: one folder per scanned root and measure below
// `<data folder>/history/`, each snapshot one file named by its key.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot_format.hpp"

namespace tallyroot {

// Snapshots kept per root and measure; older ones are removed after a save.
inline constexpr std::size_t kKeptSnapshots = 10;

struct StoredSnapshot {
  std::string key;
  SnapshotHeader header;
};

struct LoadedSnapshot {
  std::optional<Snapshot> snapshot;
  bool found = false;  // a file of that key exists for the root and measure
  std::string error;   // why it could not be read
};

class HistoryStore {
 public:
  explicit HistoryStore(std::string data_folder);

  // The folder name for a root path (any bytes) and measure: the measure,
  // then the path with every byte outside [A-Za-z0-9._-] written as %XX; a
  // long one is cut and ends in a hash of the whole path. Never "." or "..",
  // never holds "/".
  static std::string folder_name(std::string_view root, bool apparent);

  // The readable snapshots of a root and measure, newest first. An unreadable
  // one is left out with a line on standard error.
  std::vector<StoredSnapshot> list(std::string_view root, bool apparent) const;

  // Writes a snapshot durably and keeps the newest ones. The key, or the
  // error text.
  struct Saved {
    std::optional<std::string> key;
    std::string error;
  };
  Saved save(const SnapshotHeader& header, const SnapshotBody& body) const;

  LoadedSnapshot load(std::string_view root, bool apparent, std::string_view key) const;

  // Removes every snapshot of every root; answers how many files went.
  // Folders and files whose names are not ours are left alone.
  std::uint64_t clear() const;

  const std::string& folder() const { return history_; }

 private:
  std::string root_folder(std::string_view root, bool apparent) const;
  void report(const std::string& path, const std::string& error) const;

  std::string history_;
  mutable std::mutex reported_mutex_;
  mutable std::set<std::string> reported_;  // files already reported as unreadable
};

// True for a key this store hands out: 16 digits.
bool is_snapshot_key(std::string_view key);

}  // namespace tallyroot
