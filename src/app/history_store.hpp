#pragma once
// The snapshots on disk: one folder per scanned root and measure below
// `<data folder>/history/`, each snapshot one file named by its key. The data
// folder and the history folder are used only when each is the user's own
// folder (not a link, owned by the user, not writable by others), and every
// file in them is reached through the folders so checked.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/durable_file.hpp"
#include "app/snapshot_format.hpp"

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

  // Why no history can be kept: the data folder or its history folder is a
  // link or not a folder, belongs to another user or can be written by other
  // users. Nothing when it can be kept; missing folders are made at the first
  // save.
  std::optional<std::string> check() const;

  // The folder name for a root path (any bytes) and measure: the measure,
  // then the path with every byte outside [A-Za-z0-9._-] written as %XX; a
  // long one is cut and ends in a hash of the whole path. Never "." or "..",
  // never holds "/".
  static std::string folder_name(std::string_view root, bool apparent);

  // The readable snapshots of a root and measure, newest first. An unreadable
  // one is left out with a line on standard error.
  std::vector<StoredSnapshot> list(std::string_view root, bool apparent) const;

  // Writes a snapshot durably and keeps the newest ones. The key, or the
  // error text. Keys are unique in the whole store, across roots, measures
  // and processes, and later saves get larger keys.
  struct Saved {
    std::optional<std::string> key;
    std::string error;
  };
  Saved save(const SnapshotHeader& header, const SnapshotBody& body) const;

  LoadedSnapshot load(std::string_view root, bool apparent, std::string_view key) const;

  // Removes every snapshot of every root; answers how many files went.
  // Folders whose names are not ours, and files whose names are not ours or
  // that do not begin with a snapshot header, are left alone.
  std::uint64_t clear() const;

  const std::string& folder() const { return history_; }

 private:
  // The history folder, opened through the data folder, both checked; with
  // `create`, the missing ones are made. `error` says why there is none.
  files::OpenedFolder open_history(bool create) const;
  // A root's folder in the history folder, checked the same way.
  files::OpenedFolder open_root(const files::Folder& history, std::string_view root, bool apparent,
                                bool create) const;
  std::string root_folder(std::string_view root, bool apparent) const;
  void report(const std::string& path, const std::string& error) const;

  std::string data_;
  std::string history_;
  mutable std::mutex reported_mutex_;
  mutable std::set<std::string> reported_;  // files already reported as unreadable
};

// True for a key this store hands out: 16 digits.
bool is_snapshot_key(std::string_view key);

// A key's value, the saving time in milliseconds since 1970, when `key` is
// one (16 digits, nothing else).
std::optional<std::uint64_t> snapshot_key_value(std::string_view key);

}  // namespace tallyroot
