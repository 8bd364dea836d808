#pragma once
// Walk records for a tree of any number of nodes, shaped like a real disk:
// name lengths drawn from the histogram of /usr (mostly 10 to 40 bytes, a
// tail up to 255), names in one folder often starting alike, about 8 % of the
// nodes folders and 0.5 % of the files hard links, and folders holding from
// none to 100,000 files. Everything comes from one seed, so two runs of the
// same size build the same tree.
//
// The records are written straight into the ScannedDir tree that build_tree
// takes; nothing else holds a copy of them. Each folder's name buffer is
// allocated at its exact length, as the scanner does.

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scanned.hpp"
#include "splitmix.hpp"

namespace tallyroot::bench {

struct HugeStats {
  std::uint64_t folders = 0;
  std::uint64_t files = 0;
  std::uint64_t linked = 0;           // file names that are one of several of a file
  std::uint64_t wide_other = 0;       // files whose other size needs 64 bits
  std::uint64_t name_bytes = 0;       // every name's bytes, the root's path excepted
  std::uint64_t name_heap = 0;        // the name buffers' heap footprint, headers included
  std::uint64_t widest = 0;           // most entries in one folder
  unsigned deepest = 0;
  std::uint64_t length_hist[256 + 1] = {};
};

class HugeRecords {
 public:
  // `links`: whether one file in 200 is a hard link.
  explicit HugeRecords(std::uint64_t seed, bool links = true) : rng_{seed}, links_(links) {}

  // The root record of a tree of `nodes` nodes, the root included.
  ScannedDir make(std::uint64_t nodes) {
    wide_done_ = nodes < 400'000;  // a tree that small keeps to the drawn shape
    return folder(std::max<std::uint64_t>(nodes, 1), 0);
  }
  const HugeStats& stats() const noexcept { return stats_; }

 private:
  // A weighted table of ranges [lo, hi], drawn uniformly within.
  struct Range {
    std::uint32_t lo, hi;
    double weight;
  };
  template <std::size_t N>
  std::uint32_t draw(const Range (&table)[N]) {
    double total = 0;
    for (const Range& r : table) total += r.weight;
    double at = static_cast<double>(rng_.next() >> 11) * 0x1.0p-53 * total;
    for (const Range& r : table) {
      if (at < r.weight) return r.lo + static_cast<std::uint32_t>(rng_.below(r.hi - r.lo + 1));
      at -= r.weight;
    }
    return table[N - 1].hi;
  }

  // Files per folder.
  static constexpr Range kFiles[] = {
      {0, 0, 14},        {1, 1, 16},          {2, 3, 22},          {4, 7, 21},        {8, 15, 13},
      {16, 31, 7},       {32, 63, 3.2},       {64, 127, 1.6},      {128, 255, 0.7},   {256, 511, 0.3},
      {512, 1023, 0.12}, {1024, 4095, 0.05},  {4096, 16383, 0.008}, {16384, 100000, 0.0015}};
  // Subfolders of a folder that has room for them.
  static constexpr Range kSubfolders[] = {{1, 1, 38}, {2, 3, 30}, {4, 7, 18}, {8, 31, 11.5},
                                          {32, 255, 2.2}, {256, 5000, 0.3}};
  // Name lengths in bytes: the histogram of /usr on the build machine
  // (169,895 names, mean 18.5), with a tail to 255 that /usr lacks.
  static constexpr Range kLengths[] = {{1, 4, 2.76},     {5, 9, 20.87},   {10, 14, 30.25},  {15, 19, 12.12},
                                       {20, 24, 12.28},  {25, 29, 5.34},  {30, 39, 7.02},   {40, 49, 5.25},
                                       {50, 63, 3.28},   {64, 99, 0.70},  {100, 149, 0.10}, {150, 255, 0.05}};
  static constexpr const char* kExtensions[] = {".so", ".h",   ".py",  ".jpg", ".png", ".mp4", ".txt", ".gz",
                                                ".json", ".js", ".c",   ".html", ".pdf", ".mp3", ".zip", ".iso",
                                                ".o",  ".md",  ".xml", ".JPG", "",     "",     "",     ""};

  // One name of `length` bytes: often one of the folder's stems, then
  // letters and digits, then an extension.
  std::uint16_t name(std::string& out, std::vector<std::string>& stems, std::uint32_t length, bool folder) {
    const std::size_t start = out.size();
    const char* ext = folder ? "" : kExtensions[rng_.below(std::size(kExtensions))];
    const std::size_t ext_len = std::strlen(ext);
    std::size_t body = length > ext_len ? length - ext_len : length;
    if (length <= ext_len) ext = "";
    const std::size_t pick = rng_.below(100);
    if (pick < 30 && !last_.empty()) {
      // The next of a series: much of the name before it (libfoo.so.1.2, IMG_2041).
      const std::size_t keep = last_.size() * (50 + rng_.below(41)) / 100;
      out.append(last_, 0, std::min(keep, body));
    } else if (pick < 93) {
      if (stems.empty() || rng_.below(8) == 0) {
        std::string s;
        const std::size_t n = 3 + rng_.below(10);
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + rng_.below(26));
        s += "-_."[rng_.below(3)];
        if (stems.size() < 6) stems.push_back(std::move(s));
      }
      const std::string& s = stems[rng_.below(stems.size())];
      out.append(s, 0, std::min(s.size(), body));
    }
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-";
    std::uint64_t bits = rng_.next();
    int left = 10;
    while (out.size() - start < body) {
      if (left-- == 0) {
        bits = rng_.next();
        left = 9;
      }
      out += kChars[bits & 63];
      bits >>= 6;
    }
    out += ext;
    last_.assign(out, start);
    const std::size_t made = out.size() - start;
    ++stats_.length_hist[std::min<std::size_t>(made, 256)];
    return static_cast<std::uint16_t>(made);
  }

  std::uint64_t file_size() {
    if (rng_.below(50) == 0) return 0;
    const unsigned bits = static_cast<unsigned>(rng_.below(rng_.below(8) == 0 ? 36 : 24));
    return rng_.below((std::uint64_t{1} << bits) + 1);
  }

  ScannedDir folder(std::uint64_t budget, unsigned depth) {
    ScannedDir d;
    ++stats_.folders;
    stats_.deepest = std::max(stats_.deepest, depth);
    d.modified = 1'500'000'000 + static_cast<std::int64_t>(rng_.below(270'000'000));
    std::uint64_t files = std::min<std::uint64_t>(draw(kFiles), budget - 1);
    if (!wide_done_ && depth == 3 && budget > 100'001) {
      files = 100'000;  // the one very wide folder every big tree has
      wide_done_ = true;
    }
    std::uint64_t rest = budget - 1 - files;
    if (rest < 12 && files < 100'000) files += rest, rest = 0;  // too little left for a subfolder of its own
    // As many subfolders as the rest has room for at about a dozen nodes each.
    std::uint64_t subs = rest == 0 ? 0 : std::min<std::uint64_t>(draw(kSubfolders), std::max<std::uint64_t>(1, rest / 12));
    stats_.widest = std::max(stats_.widest, files + subs);
    std::string names;
    std::vector<std::string> stems;
    d.files.reserve(files);
    d.other.reserve(files);
    for (std::uint64_t i = 0; i < files; ++i) {
      const std::uint16_t length = name(names, stems, draw(kLengths), false);
      std::uint64_t apparent = file_size();
      const std::int64_t modified = 1'400'000'000 + static_cast<std::int64_t>(rng_.below(370'000'000));
      if (rng_.below(200) == 0 && links_) {
        // A hard link: the first of a pair waits for its second name elsewhere.
        std::uint64_t inode = 0;
        if (pending_.empty() || rng_.below(2) == 0) {
          inode = next_inode_++;
          pending_.push_back({inode, apparent});
        } else {
          inode = pending_.back().inode;
          apparent = pending_.back().size;
          pending_.pop_back();
        }
        d.links.push_back({inode, static_cast<std::uint32_t>(i), 2, false});
        ++stats_.linked;
      }
      const std::uint64_t usage = (apparent + 4095) / 4096 * 4096;
      d.files.emplace_back(usage, modified, length, false, rng_.below(40) == 0);
      const std::uint32_t packed = pack_other(apparent, false);
      d.other.push_back(packed);
      if (packed == kWideOther) {
        d.wide_other.push_back({static_cast<std::uint32_t>(i), apparent});
        ++stats_.wide_other;
      }
    }
    stats_.files += files;
    if (subs > 0) {
      // Each subfolder gets a few nodes (at least one); the rest is shared out by
      // weights with a long tail, so that subtrees differ widely in size.
      std::vector<double> weight(subs);
      double total = 0;
      for (double& w : weight) {
        const double u = (static_cast<double>(rng_.next() >> 11) + 1) * 0x1.0p-53;
        w = 1.0 / (u * std::sqrt(u));  // Pareto, tail index 2/3
        total += w;
      }
      const std::uint64_t base = std::min<std::uint64_t>(rest / subs, 6);
      std::uint64_t left = rest - subs * base;
      std::vector<std::uint64_t> share(subs, base);
      std::uint64_t given = 0;
      for (std::uint64_t i = 0; i < subs; ++i) {
        const auto extra = static_cast<std::uint64_t>(static_cast<double>(left) * (weight[i] / total));
        share[i] += extra;
        given += extra;
      }
      share[rng_.below(subs)] += left - given;
      d.subdirs.reserve(subs);
      for (std::uint64_t i = 0; i < subs; ++i) {
        const auto offset = static_cast<std::uint32_t>(names.size());
        const std::uint16_t length = name(names, stems, draw(kLengths), true);
        ScannedDir sub = folder(share[i], depth + 1);
        sub.name_offset = offset;
        sub.name_length = length;
        d.subdirs.push_back(std::move(sub));
      }
    }
    stats_.name_bytes += names.size();
    d.names.reset(new char[std::max<std::size_t>(names.size(), 1)]);
    std::memcpy(d.names.get(), names.data(), names.size());
    stats_.name_heap += malloc_usable_size(d.names.get()) + sizeof(std::size_t);
    return d;
  }

  struct Pending {
    std::uint64_t inode;
    std::uint64_t size;
  };
  Rng rng_;
  HugeStats stats_;
  std::vector<Pending> pending_;
  std::uint64_t next_inode_ = 1;
  bool links_ = true;
  std::string last_;  // the name made last
  bool wide_done_ = false;
};

}  // namespace tallyroot::bench
