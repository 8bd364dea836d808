#pragma once
// The records a folder walk produces, consumed by build_tree.
//
// Names are raw file-system bytes. To keep the records small, the names of all
// entries of one folder live in one buffer owned by that folder's record
// (`names`); files and subfolders refer to their name by offset and length.
// build_tree moves those buffers into the tree, so no name is copied twice.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tallyroot {

struct ScannedFile {
  std::uint64_t size = 0;       // logical size; 0 for a cloud placeholder
  std::int64_t modified = 0;    // seconds since 1970, 0 for anything earlier
  std::uint32_t name_offset = 0;
  std::uint16_t name_length = 0;
  bool cloud = false;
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
  // Names of the files and subfolders listed here, back to back, exact length.
  std::unique_ptr<char[]> names;
  std::vector<ScannedFile> files;
  std::vector<ScannedDir> subdirs;
};

}  // namespace tallyroot
