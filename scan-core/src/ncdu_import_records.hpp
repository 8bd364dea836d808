#pragma once
// The records of a saved scan as its entries are read: each folder's files,
// links and subfolders, the sizes added up, and what the tree will cost.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ncdu_import.hpp"
#include "ncdu_import_folder.hpp"

namespace tallyroot::ncdu_import {

// One entry object as read: a file, or the first element of a folder.
struct Entry {
  std::string name;
  bool has_name = false;
  std::uint64_t asize = 0, dsize = 0, ino = 0, dev = 0, nlink = 0;
  bool has_dev = false, hlnkc = false, has_ino = false, read_error = false, excluded = false;
  bool has_size = false;
  std::int64_t mtime = 0;
};

struct RecordLimits {
  bool apparent = false;
  std::uint64_t max_entries = 0;
  std::size_t max_depth = 0;
  std::uint64_t max_memory = 0;  // bytes the records and the tree may need
};

class RecordBuilder {
 public:
  explicit RecordBuilder(const RecordLimits& limits) : limits_(limits) {}
  ~RecordBuilder();
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  // Each answers none, or what stops the import.
  ImportProblem open_folder();
  // The innermost open folder's own entry when it has none yet, else a file in it.
  ImportProblem add_entry(Entry& e, bool from_gdu);
  void close_folder();

  std::size_t depth() const noexcept { return depth_; }
  bool folder_has_info() const noexcept { return folders_[depth_ - 1].has_info; }
  bool finished() const noexcept { return root_.has_value(); }
  std::uint64_t dirs() const noexcept { return dirs_; }
  std::uint64_t denied() const noexcept { return denied_; }
  // Entries marked as left out of the scan, and their sizes in the measure.
  std::uint64_t excluded() const noexcept { return excluded_; }
  std::uint64_t excluded_bytes() const noexcept { return excluded_bytes_; }
  std::uint64_t memory_limit() const noexcept { return limits_.max_memory; }
  // The root's records and name, once the outer folder has closed.
  std::optional<ScannedDir> take_root() { return std::move(root_); }
  std::string take_root_name() { return std::move(root_name_); }

 private:
  OpenFolder& top() { return folders_[depth_ - 1]; }
  ImportProblem count_entry(std::uint64_t bytes);
  ImportProblem need(std::uint64_t bytes);
  ImportProblem add_file(OpenFolder& folder, Entry& e, std::uint64_t size, std::uint64_t other);

  RecordLimits limits_;
  std::vector<OpenFolder> folders_;  // the open ones are the first depth_
  std::size_t depth_ = 0;
  std::optional<ScannedDir> root_;
  std::string root_name_;
  std::uint64_t entries_ = 0, dirs_ = 0, denied_ = 0, needed_ = 0, excluded_ = 0, excluded_bytes_ = 0;
  // A hard-linked file, by the first of its names read: its number in the
  // tree, and its sizes in the tree's measure and in the other.
  struct LinkedFileSizes {
    std::uint64_t inode = 0, size = 0, other = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, LinkedFileSizes> inodes_;  // by (dev, ino)
  std::map<std::uint64_t, std::uint64_t> inode_devices_;                     // ino to the first device using it
};

}  // namespace tallyroot::ncdu_import
