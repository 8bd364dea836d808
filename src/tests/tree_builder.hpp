#pragma once
// Hand-written trees for the command tests, without touching the disk.

#include <cstring>
#include <string>
#include <vector>

#include "tree.hpp"

namespace tallyroot::testing_support {

struct FileSpec {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

struct DirSpec {
  std::string name;
  std::vector<FileSpec> files;
  std::vector<DirSpec> dirs;
  bool denied = false;
  std::int64_t modified = 0;
};

inline ScannedDir to_record(const DirSpec& d) {
  ScannedDir r;
  r.denied = d.denied;
  r.modified = d.modified;
  std::string names;
  for (const FileSpec& f : d.files) {
    r.files.push_back({f.size, f.modified, static_cast<std::uint32_t>(names.size()),
                       static_cast<std::uint16_t>(f.name.size()), false});
    names += f.name;
  }
  for (const DirSpec& s : d.dirs) {
    ScannedDir sub = to_record(s);
    sub.name_offset = static_cast<std::uint32_t>(names.size());
    sub.name_length = static_cast<std::uint16_t>(s.name.size());
    names += s.name;
    r.subdirs.push_back(std::move(sub));
  }
  if (!names.empty()) {
    r.names.reset(new char[names.size()]);
    std::memcpy(r.names.get(), names.data(), names.size());
  }
  return r;
}

inline std::uint64_t count_files(const DirSpec& d) {
  std::uint64_t n = d.files.size();
  for (const DirSpec& s : d.dirs) n += count_files(s);
  return n;
}

inline Tree make_tree(const DirSpec& root) { return build_tree(to_record(root), root.name, count_files(root)); }

}  // namespace tallyroot::testing_support
