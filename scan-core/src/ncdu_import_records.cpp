#include "ncdu_import_records.hpp"

#include <cstring>

#include "saturating.hpp"
#include "scanner.hpp"

namespace tallyroot::ncdu_import {
namespace {

// What one entry costs until the tree is built and in the tree, besides its
// name: its record, its node, its place in its folder's child list and in
// the size index (with the index's sort key while it is made); for a folder
// also its data, name buffer and own sizes, and the sums and offsets the
// build keeps per subfolder of a wide folder; for a name of a linked file its
// entries in the maps here and in the tree's link list.
constexpr std::uint64_t kFileBytes =
    sizeof(ScannedFile) + sizeof(std::uint32_t) + sizeof(Node) + 2 * sizeof(NodeId) + sizeof(std::uint64_t);
constexpr std::uint64_t kFolderBytes = sizeof(ScannedDir) + sizeof(Node) + sizeof(NodeId) + sizeof(FolderData) +
                                       sizeof(void*) + 2 * sizeof(std::uint64_t) + 80;
constexpr std::uint64_t kLinkBytes = sizeof(LinkedFile) + 160;

}  // namespace

RecordBuilder::~RecordBuilder() {
  for (std::size_t i = 0; i < depth_; ++i) folders_[i].drop();
  if (root_) discard(std::move(*root_));
}

ImportProblem RecordBuilder::need(std::uint64_t bytes) {
  needed_ += bytes;
  return needed_ > limits_.max_memory ? ImportProblem::too_large : ImportProblem::none;
}

ImportProblem RecordBuilder::count_entry(std::uint64_t bytes) {
  if (++entries_ > limits_.max_entries) return ImportProblem::too_many_entries;
  return need(bytes);
}

ImportProblem RecordBuilder::open_folder() {
  if (depth_ >= limits_.max_depth) return ImportProblem::nested_too_deep;
  if (const ImportProblem p = count_entry(kFolderBytes); p != ImportProblem::none) return p;
  if (depth_ == folders_.size()) folders_.emplace_back();
  ++depth_;
  ++dirs_;
  return ImportProblem::none;
}

ImportProblem RecordBuilder::add_entry(Entry& e, bool from_gdu) {
  OpenFolder& folder = top();
  if (!e.has_name) return ImportProblem::missing_name;
  const bool root = depth_ == 1 && !folder.has_info;
  if (!root && (e.name.empty() || e.name.find('/') != std::string::npos || e.name.find('\0') != std::string::npos ||
                e.name == "." || e.name == ".."))
    return ImportProblem::invalid_name;
  if (root && e.name.empty()) return ImportProblem::invalid_name;
  if (e.name.size() > 0xFFFF) return ImportProblem::name_too_long;
  if (const ImportProblem p = need(e.name.size()); p != ImportProblem::none) return p;
  const std::uint64_t size = limits_.apparent ? e.asize : e.dsize;
  const std::uint64_t other = limits_.apparent ? e.dsize : e.asize;
  if (folder.has_info) return add_file(folder, e, size, other);

  // The folder's own entry.
  folder.has_info = true;
  folder.name.assign(e.name);
  folder.rec.modified = e.mtime;
  folder.rec.denied = e.read_error;
  folder.dev = e.has_dev ? e.dev : (depth_ > 1 ? folders_[depth_ - 2].dev : 0);
  if (e.read_error) ++denied_;
  if (!e.has_size && from_gdu) {
    // gdu leaves a folder's own size out and counts it as one block.
    folder.rec.own_size = folder.rec.own_other = 4096;
  } else {
    folder.rec.own_size = size;
    folder.rec.own_other = other;
  }
  return ImportProblem::none;
}

ImportProblem RecordBuilder::add_file(OpenFolder& folder, Entry& e, std::uint64_t size, std::uint64_t other) {
  if (e.excluded) {
    // Left out of the scan: in no size, counted apart.
    ++excluded_;
    excluded_bytes_ = saturating_add(excluded_bytes_, size);
    return ImportProblem::none;
  }
  if (const ImportProblem p = count_entry(kFileBytes); p != ImportProblem::none) return p;
  if (e.read_error && !folder.rec.denied) {
    folder.rec.denied = true;  // a file that could not be read leaves its folder incomplete
    ++denied_;
  }
  if (folder.file_names.size() + folder.dir_names.size() + e.name.size() > 0xFFFFFFFFu)
    return ImportProblem::too_many_names;
  const auto index = static_cast<std::uint32_t>(folder.files.size());
  if (e.hlnkc && e.has_ino) {
    if (const ImportProblem p = need(kLinkBytes); p != ImportProblem::none) return p;
    const std::uint64_t dev = e.has_dev ? e.dev : folder.dev;
    // The file keeps its inode number unless another device already uses
    // the number; then it gets one of its own above all real ones.
    auto [it, added] = inodes_.try_emplace({dev, e.ino}, LinkedFileSizes{e.ino, size, other});
    if (added) {
      auto [first, fresh] = inode_devices_.try_emplace(e.ino, dev);
      if (!fresh && first->second != dev) it->second.inode = (std::uint64_t{1} << 63) + inodes_.size();
    }
    // All names of one file have its size. A file that gives them different
    // sizes counts what its first name says, whichever name carries it in
    // the tree, so the total does not hang on the order of the names.
    size = it->second.size;
    other = it->second.other;
    const auto links = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.nlink == 0 ? 2 : e.nlink, UINT32_MAX));
    folder.links.push_back({it->second.inode, index, links, false});
  }
  const std::uint32_t packed = pack_other(other, limits_.apparent);
  if (packed == kWideOther) folder.wide_other.push_back({index, other});
  folder.other.push_back(packed);
  folder.files.emplace_back(size, e.mtime, static_cast<std::uint16_t>(e.name.size()), false);
  folder.file_names += e.name;
  return ImportProblem::none;
}

// The folder's entries go into its record at their exact sizes, and the
// record into its parent's list.
void RecordBuilder::close_folder() {
  OpenFolder& f = top();
  ScannedDir& rec = f.rec;
  rec.files.assign(f.files.begin(), f.files.end());
  rec.other.assign(f.other.begin(), f.other.end());
  rec.links.assign(f.links.begin(), f.links.end());
  rec.wide_other.assign(f.wide_other.begin(), f.wide_other.end());
  const std::size_t file_bytes = f.file_names.size();
  const std::size_t all = file_bytes + f.dir_names.size();
  if (all > 0) {
    rec.names.reset(new char[all]);
    std::memcpy(rec.names.get(), f.file_names.data(), file_bytes);
    std::memcpy(rec.names.get() + file_bytes, f.dir_names.data(), f.dir_names.size());
  }
  f.subdirs.for_each([&](ScannedDir& sub) { sub.name_offset += static_cast<std::uint32_t>(file_bytes); });
  f.subdirs.move_into(rec.subdirs);
  --depth_;
  if (depth_ == 0) {
    root_name_ = std::move(f.name);
    root_.emplace(std::move(rec));
  } else {
    OpenFolder& parent = top();
    rec.name_offset = static_cast<std::uint32_t>(parent.dir_names.size());
    rec.name_length = static_cast<std::uint16_t>(f.name.size());
    parent.dir_names += f.name;
    parent.subdirs.push(std::move(rec));
  }
  f.reset();
}

}  // namespace tallyroot::ncdu_import
