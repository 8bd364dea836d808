#pragma once
// The records a folder walk produces, consumed by build_tree.
//
// Names are raw file-system bytes. To keep the records small, the names of all
// entries of one folder live in one buffer owned by that folder's record
// (`names`): first the files' names back to back in listing order, then the
// subfolders' names. A file's name therefore needs only its length; a
// subfolder records its offset. build_tree moves those buffers into the tree,
// so no name is copied twice.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "record_memory.hpp"

namespace tallyroot {

// 16 bytes: the size, and one word holding the time (40 bits, which reach
// beyond the year 30000), the name's length, the cloud mark and the mark of a
// regular file that someone may execute.
class ScannedFile {
 public:
  static constexpr std::uint64_t kMaxTime = (std::uint64_t{1} << 40) - 1;

  ScannedFile() = default;
  ScannedFile(std::uint64_t size, std::int64_t modified, std::uint16_t name_length, bool cloud,
              bool executable = false)
      : size(size),
        bits_((modified <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(modified), kMaxTime)) |
              (std::uint64_t{name_length} << 40) | (std::uint64_t{cloud} << 56) |
              (std::uint64_t{executable} << 57)) {}

  std::uint64_t size = 0;  // in the scan's measure; 0 for a cloud placeholder
  std::int64_t modified() const noexcept { return static_cast<std::int64_t>(bits_ & kMaxTime); }
  std::uint16_t name_length() const noexcept { return static_cast<std::uint16_t>(bits_ >> 40); }
  bool cloud() const noexcept { return (bits_ >> 56) & 1; }
  bool executable() const noexcept { return (bits_ >> 57) & 1; }

 private:
  std::uint64_t bits_ = 0;
};
static_assert(sizeof(ScannedFile) == 16);

// A file of a listing that has more than one name (hard links): which file
// of the folder's `files`, and what identifies it on the file system. Only
// such files are recorded here, so a folder without them keeps this empty.
struct LinkedFile {
  std::uint64_t inode = 0;
  std::uint32_t index = 0;  // into the folder's `files`
  std::uint32_t links = 0;  // the file's number of names when it was listed
  bool carries = false;     // set by build_tree: this name counts the file's size
};

// A file's size in the measure the scan does not count by, in 32 bits: for
// a disk-usage scan its apparent size in bytes, for an apparent-size scan its
// disk usage in 512-byte blocks. A size that does not fit exactly is kWideOther
// and is kept whole in the folder's `wide_other`.
inline constexpr std::uint32_t kWideOther = 0xFFFFFFFFu;
inline std::uint32_t pack_other(std::uint64_t other, bool apparent) noexcept {
  if (apparent) return other % 512 == 0 && other / 512 < kWideOther ? static_cast<std::uint32_t>(other / 512) : kWideOther;
  return other < kWideOther ? static_cast<std::uint32_t>(other) : kWideOther;
}
inline std::uint64_t unpack_other(std::uint32_t packed, bool apparent) noexcept {
  return apparent ? std::uint64_t{packed} * 512 : packed;
}

struct WideOther {
  std::uint32_t index = 0;  // into the folder's `files`
  std::uint64_t size = 0;
};

struct ScannedDir {
  // Where this folder's own name lives: in its parent's `names` buffer. The
  // root has no parent; its name is the scanned path, kept by the tree itself.
  std::uint32_t name_offset = 0;
  std::uint16_t name_length = 0;
  bool denied = false;
  std::int64_t modified = 0;
  // Filled by build_tree: nodes and folders in this record's subtree, itself included.
  std::uint64_t subtree_nodes = 0;
  std::uint64_t subtree_folders = 0;
  std::uint64_t subtree_links = 0;
  std::uint64_t subtree_names = 0;  // bytes of the names listed in the subtree
  // Names of the files and subfolders listed here, back to back, exact length.
  std::unique_ptr<char[]> names;
  std::vector<ScannedFile, RecordAllocator<ScannedFile>> files;
  std::vector<ScannedDir, RecordAllocator<ScannedDir>> subdirs;
  std::vector<LinkedFile, RecordAllocator<LinkedFile>> links;  // ordered by `index`
  // Parallel to `files`: each one's size in the other measure (pack_other);
  // empty when nobody asked for it.
  std::vector<std::uint32_t, RecordAllocator<std::uint32_t>> other;
  std::vector<WideOther, RecordAllocator<WideOther>> wide_other;  // ordered by `index`
  // A folder's own size in both measures; only files read from elsewhere
  // carry it (the scanner counts files alone).
  std::uint64_t own_size = 0;
  std::uint64_t own_other = 0;
};

}  // namespace tallyroot
