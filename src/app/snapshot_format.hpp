#pragma once
// The snapshot file: what a finished scan looked like, folders only, compact.
//
// Layout, little-endian:
//   header  magic "TRHSNAP\x1a", u32 version, u32 flags (1: apparent size,
//           2: body is Brotli), i64 time (seconds since 1970, UTC),
//           u64 session, u64 generation (which tree of which process saved it),
//           u64 threshold, u64 root size, u64 root files, u32 folder count,
//           u64 stored body length, u64 raw body length, u32 root path length,
//           the root path bytes, u32 CRC-32 of everything before it
//   body    the folders in pre-order, the root first; each one is a varint
//           distance back to its parent (0 for the root), a varint name length
//           and the name bytes (the root's name is empty), then varints of its
//           size, its file count and its six category totals
//   trailer u32 CRC-32 of the stored body
//
// A folder is kept when its size is at least the threshold. Sizes only grow
// toward the root, so every kept folder's parent is kept too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace tallyroot {

inline constexpr std::uint32_t kSnapshotVersion = 1;
// Folders under this size are left out of a snapshot.
inline constexpr std::uint64_t kSnapshotThreshold = 1u << 20;
// At most this many folders are kept; the threshold rises for a tree that
// has more folders above it.
inline constexpr std::size_t kMaxSnapshotFolders = 200'000;
// Folders with longer names are left out, with everything below them. A name
// of 255 UTF-16 units, the longest Windows has, takes at most 765 bytes in
// UTF-8; Linux names take at most 255.
inline constexpr std::size_t kMaxSnapshotName = 765;
// The longest folder record the writer makes: the distance back (below
// 200,000: three varint bytes), the name's length (two) and the name, then
// eight figures of at most ten varint bytes each.
inline constexpr std::size_t kMaxSnapshotRecord = 3 + 2 + kMaxSnapshotName + 8 * 10;
// The shortest: the root's, with eight one-byte fields.
inline constexpr std::size_t kMinSnapshotRecord = 10;
// The longest header, with a root path of 64 KiB.
inline constexpr std::size_t kMaxSnapshotHeader = 96 + (1u << 16);
// The largest file the writer makes: the longest header and the largest body
// stored as it is, which Brotli never falls far behind.
inline constexpr std::size_t kMaxSnapshotFile =
    kMaxSnapshotHeader + kMaxSnapshotFolders * kMaxSnapshotRecord + 4;

struct SnapshotHeader {
  std::uint32_t version = kSnapshotVersion;
  bool apparent = false;
  std::int64_t time = 0;
  std::uint64_t session = 0;
  std::uint64_t generation = 0;
  std::uint64_t threshold = 0;
  std::uint64_t size = 0;   // the root's size
  std::uint64_t files = 0;  // the root's file count
  std::uint32_t folders = 0;
  std::string root;  // raw bytes: the scanned path
};

struct SnapshotFolder {
  std::uint32_t parent = 0;  // index of the parent; the root's is 0
  std::uint32_t name_offset = 0;
  std::uint32_t name_length = 0;
  std::uint64_t size = 0;
  std::uint64_t files = 0;
};

struct Snapshot {
  SnapshotHeader header;
  std::vector<SnapshotFolder> folders;  // pre-order, the root first
  std::string names;                    // every folder's name, back to back

  std::string_view name(std::uint32_t index) const {
    const SnapshotFolder& f = folders[index];
    return std::string_view(names).substr(f.name_offset, f.name_length);
  }
};

// The kept folders of a tree, encoded but not yet compressed: the part of a
// save that reads the tree. Callers hold the tree's shared lock while it runs.
// `max_folders` (0 or above kMaxSnapshotFolders: kMaxSnapshotFolders) bounds
// the count by raising the threshold.
struct SnapshotBody {
  std::uint64_t threshold = 0;
  std::uint32_t folders = 0;
  std::string raw;
};
SnapshotBody encode_folders(const Tree& tree, std::uint64_t threshold = kSnapshotThreshold,
                            std::size_t max_folders = kMaxSnapshotFolders);

// The whole file. The header's threshold and folder count come from `body`.
// `compress` picks Brotli for the body.
std::string write_snapshot(SnapshotHeader header, const SnapshotBody& body, bool compress = true);

struct SnapshotRead {
  std::optional<Snapshot> snapshot;
  std::string error;  // why the bytes are not a snapshot we can read
};

// The header alone, checked against its checksum and the file's length.
SnapshotRead read_snapshot_header(std::string_view file);
// True when `start`, the first bytes of a file (kMaxSnapshotHeader or all of
// a shorter file), holds a whole header of this program's snapshots with its
// checksum right, whatever the rest of the file holds.
bool starts_as_snapshot(std::string_view start);
// Everything, checked.
SnapshotRead read_snapshot(std::string_view file);

}  // namespace tallyroot
