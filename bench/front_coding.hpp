#pragma once
// A trial layout for a folder's names, measured beside the tree (the tree
// itself is untouched): the names sorted by their bytes and front-coded in
// blocks. The first name of a block is kept whole (a varint length, then the
// bytes); every other name as the number of leading bytes it shares with the
// name before it, the length of the rest (both varints) and the rest. One
// 32-bit offset per block finds a block; a name is read by decoding its block
// from the start up to it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot::bench {

inline void put_varint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

inline std::uint32_t get_varint(const std::uint8_t*& p) {
  std::uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    v |= std::uint32_t{b & 0x7Fu} << shift;
    if (b < 0x80) return v;
  }
}

inline std::size_t varint_bytes(std::uint32_t v) { return v < 0x80 ? 1 : v < 0x4000 ? 2 : 3; }

inline std::size_t shared_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

class FrontCoded {
 public:
  FrontCoded() = default;
  // `sorted` must be in byte order.
  FrontCoded(const std::vector<std::string_view>& sorted, std::uint32_t block) : block_(block) {
    count_ = static_cast<std::uint32_t>(sorted.size());
    for (std::uint32_t i = 0; i < count_; ++i) {
      const std::string_view n = sorted[i];
      if (i % block_ == 0) {
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        put_varint(bytes_, static_cast<std::uint32_t>(n.size()));
        bytes_.insert(bytes_.end(), n.begin(), n.end());
        continue;
      }
      const std::size_t shared = shared_prefix(sorted[i - 1], n);
      put_varint(bytes_, static_cast<std::uint32_t>(shared));
      put_varint(bytes_, static_cast<std::uint32_t>(n.size() - shared));
      bytes_.insert(bytes_.end(), n.begin() + static_cast<std::ptrdiff_t>(shared), n.end());
    }
  }

  // Bytes the layout takes: the coded names and the block offsets.
  std::size_t bytes() const noexcept { return bytes_.size() + starts_.size() * sizeof(std::uint32_t); }
  std::uint32_t size() const noexcept { return count_; }

  // The name at `index` of the sorted order, decoded into `out`.
  void get(std::uint32_t index, std::string& out) const {
    const std::uint8_t* p = bytes_.data() + starts_[index / block_];
    const std::uint32_t length = get_varint(p);
    out.assign(reinterpret_cast<const char*>(p), length);
    p += length;
    for (std::uint32_t i = index / block_ * block_; i < index; ++i) {
      const std::uint32_t shared = get_varint(p);
      const std::uint32_t rest = get_varint(p);
      out.resize(shared);
      out.append(reinterpret_cast<const char*>(p), rest);
      p += rest;
    }
  }

  // Every name in order, as a list page reads them.
  template <class Fn>
  void each(Fn&& fn) const {
    std::string name;
    const std::uint8_t* p = bytes_.data();
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (i % block_ == 0) {
        const std::uint32_t length = get_varint(p);
        name.assign(reinterpret_cast<const char*>(p), length);
        p += length;
      } else {
        const std::uint32_t shared = get_varint(p);
        const std::uint32_t rest = get_varint(p);
        name.resize(shared);
        name.append(reinterpret_cast<const char*>(p), rest);
        p += rest;
      }
      fn(std::string_view(name));
    }
  }

 private:
  std::uint32_t block_ = 16;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> starts_;
};

// The bytes a folder's sorted names would take coded in blocks of `block`,
// without building the layout.
inline std::size_t front_coded_bytes(const std::vector<std::string_view>& sorted, std::uint32_t block) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::size_t n = sorted[i].size();
    if (i % block == 0) {
      bytes += sizeof(std::uint32_t) + varint_bytes(static_cast<std::uint32_t>(n)) + n;
      continue;
    }
    const std::size_t shared = shared_prefix(sorted[i - 1], sorted[i]);
    bytes += varint_bytes(static_cast<std::uint32_t>(shared)) +
             varint_bytes(static_cast<std::uint32_t>(n - shared)) + (n - shared);
  }
  return bytes;
}

}  // namespace tallyroot::bench
