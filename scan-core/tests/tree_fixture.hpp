#pragma once
// Small hand-written folder records for tests.

#include <cstring>
#include <string>
#include <vector>

#include "tree.hpp"

namespace tallyroot::testing {

struct F {
  std::string name;
  std::uint64_t size = 0;
  bool cloud = false;
  std::int64_t modified = 0;
};

struct D {
  std::string name;
  std::vector<F> files;
  std::vector<D> dirs;
  bool denied = false;
  std::int64_t modified = 0;
  std::uint64_t own = 0;  // the folder's own size, in both measures, as a scan counts it
};

// `path` with each "/" as node_path joins names on this platform.
inline std::string joined(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

inline ScannedDir to_record(const D& d) {
  ScannedDir r;
  r.denied = d.denied;
  r.modified = d.modified;
  r.own_size = r.own_other = d.own;
  std::string names;
  for (const F& f : d.files) {
    r.files.emplace_back(f.cloud ? 0 : f.size, f.modified, static_cast<std::uint16_t>(f.name.size()), f.cloud);
    names += f.name;
  }
  for (const D& s : d.dirs) {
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

inline Tree make_tree(const D& root) { return build_tree(to_record(root), root.name); }

}  // namespace tallyroot::testing
