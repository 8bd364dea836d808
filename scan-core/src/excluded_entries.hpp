#pragma once
// The entries a scan left out by its exclusion rules: kept beside the tree,
// counted apart from it, never descended into.

#include <cstdint>
#include <string>
#include <vector>

namespace tallyroot {

struct ExcludedEntry {
  std::uint32_t parent = 0;  // the folder of the tree that lists it
  std::string name;          // raw bytes
  bool folder = false;
  std::uint64_t size = 0;   // as listed, in the tree's measure (0 for a folder)
  std::uint64_t other = 0;  // in the other measure
  std::int64_t modified = 0;
};

struct ExcludedEntries {
  std::vector<ExcludedEntry> entries;  // by parent, then in listing order
  std::vector<std::string> patterns;   // the rules that were in force
  bool caches = false;
  std::uint64_t count = 0;  // entries left out; for a file read back, those it marked
  std::uint64_t bytes = 0;  // their sizes as listed, saturating
};

}  // namespace tallyroot
