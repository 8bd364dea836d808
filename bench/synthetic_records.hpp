#pragma once
// A synthetic record tree for the benchmarks, as the walk would hand it to
// build_tree: `fanout` subfolders per level down to `depth`, `files` files per
// folder with deterministic names and random sizes below `max_size`.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "scanned.hpp"

namespace tallyroot::bench {

// File names of every category, for the records and for the classifier's benchmark.
inline constexpr const char* kSampleNames[] = {"IMG_2041.JPG", "report.pdf", "index.js", "Makefile", "song.mp3",
                                               "libfoo.so.1", "setup.exe", "backup.tar.gz", "notes.txt", ".gitignore",
                                               "photo.heic", "data.json", "video.MKV", "main.cpp", "archive.zip",
                                               "README", "style.css", "thumb.db", "kernel.img", "a.out"};

inline ScannedDir synthetic_records(std::mt19937_64& rng, int depth, int fanout, int files,
                                    std::uint64_t max_size = 1u << 24) {
  ScannedDir d;
  std::string names;
  for (int i = 0; i < files; ++i) {
    std::string n = std::to_string(i) + "-" + kSampleNames[rng() % std::size(kSampleNames)];
    const std::uint64_t size = rng() % max_size;
    d.files.emplace_back(size, 1700000000, static_cast<std::uint16_t>(n.size()), false);
    d.other.push_back(pack_other(size - size % 4096, false));  // the other measure, as a scan records it
    names += n;
  }
  if (depth > 0) {
    for (int i = 0; i < fanout; ++i) {
      ScannedDir sub = synthetic_records(rng, depth - 1, fanout, files, max_size);
      std::string n = "dir" + std::to_string(i);
      sub.name_offset = static_cast<std::uint32_t>(names.size());
      sub.name_length = static_cast<std::uint16_t>(n.size());
      names += n;
      d.subdirs.push_back(std::move(sub));
    }
  }
  d.names.reset(new char[names.size() + 1]);
  std::memcpy(d.names.get(), names.data(), names.size());
  return d;
}

}  // namespace tallyroot::bench
