#pragma once
// A folder of a saved scan while the importer reads it. Its entries gather in
// buffers of the general heap and go into the folder's record at their exact
// sizes when the folder closes, as the scanner's listing does: arrays grown
// in place among the records would leave every outgrown copy behind in the
// record blocks until the whole tree is built.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanned.hpp"
#include "scanner.hpp"

namespace tallyroot::ncdu_import {

// Subfolder records in chunks that grow to a cap, so that a folder with
// millions of subfolders is never copied whole while it grows, and its chunks
// are given back one by one as they move into the record.
class SubdirChunks {
 public:
  std::size_t size() const noexcept { return size_; }

  void push(ScannedDir&& dir) {
    if (chunks_.empty() || last_used_ == chunks_.back().size) {
      const std::size_t n = chunks_.empty() ? kFirst : std::min(chunks_.back().size * 2, kCap);
      chunks_.push_back({std::make_unique<ScannedDir[]>(n), n});
      last_used_ = 0;
    }
    chunks_.back().dirs[last_used_++] = std::move(dir);
    ++size_;
  }

  // Moves every record into `out`, sized exactly, and empties this list.
  template <class Vector>
  void move_into(Vector& out) {
    out.clear();
    out.reserve(size_);
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const std::size_t used = c + 1 == chunks_.size() ? last_used_ : chunks_[c].size;
      for (std::size_t i = 0; i < used; ++i) out.push_back(std::move(chunks_[c].dirs[i]));
      chunks_[c].dirs.reset();
    }
    clear();
  }

  // Each record of the list, for a last pass before they move.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const std::size_t used = c + 1 == chunks_.size() ? last_used_ : chunks_[c].size;
      for (std::size_t i = 0; i < used; ++i) f(chunks_[c].dirs[i]);
    }
  }

  void clear() {
    chunks_.clear();
    size_ = last_used_ = 0;
  }

 private:
  static constexpr std::size_t kFirst = 4;
  static constexpr std::size_t kCap = 4096;
  struct Chunk {
    std::unique_ptr<ScannedDir[]> dirs;
    std::size_t size = 0;
  };
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0, last_used_ = 0;
};

struct OpenFolder {
  ScannedDir rec;  // its own fields; the arrays are filled when it closes
  std::vector<ScannedFile> files;
  std::vector<std::uint32_t> other;
  std::vector<LinkedFile> links;
  std::vector<WideOther> wide_other;
  SubdirChunks subdirs;
  std::string file_names, dir_names;
  std::string name;
  std::uint64_t dev = 0;
  bool has_info = false;

  // Gives back what it gathered, without recursing into deep subfolders.
  void drop() {
    subdirs.for_each([](ScannedDir& d) { discard(std::move(d)); });
    reset();
  }

  // Empties it for the next folder at the same depth. Buffers stay for reuse
  // unless a large folder grew them.
  void reset() {
    constexpr std::size_t kKeep = 4096;
    rec = ScannedDir{};
    if (files.capacity() > kKeep) {
      decltype(files)().swap(files);
      decltype(other)().swap(other);
    }
    if (links.capacity() > kKeep) decltype(links)().swap(links);
    if (wide_other.capacity() > kKeep) decltype(wide_other)().swap(wide_other);
    if (file_names.capacity() > kKeep * 32) std::string().swap(file_names);
    if (dir_names.capacity() > kKeep * 32) std::string().swap(dir_names);
    files.clear();
    other.clear();
    links.clear();
    wide_other.clear();
    subdirs.clear();
    file_names.clear();
    dir_names.clear();
    name.clear();
    dev = 0;
    has_info = false;
  }
};

}  // namespace tallyroot::ncdu_import
