#pragma once
// Snapshot bodies and headers made by hand, as a hostile file would hold them.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/snapshot_format.hpp"

namespace tallyroot::testing_support {

inline void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// A folder record as the writer lays it out, every figure 0.
inline void put_record(std::string& out, std::uint64_t back, std::string_view name) {
  put_varint(out, back);
  put_varint(out, name.size());
  out.append(name);
  for (int i = 0; i < 8; ++i) put_varint(out, 0);
}

// `folders` folders, each inside the one before.
inline SnapshotBody chain(std::uint32_t folders) {
  SnapshotBody body;
  body.folders = folders;
  put_record(body.raw, 0, "");
  for (std::uint32_t i = 1; i < folders; ++i) put_record(body.raw, 1, "d");
  return body;
}

// A header for a body whose root has every figure 0.
inline SnapshotHeader empty_root(std::string root = "/c") {
  SnapshotHeader h;
  h.root = std::move(root);
  return h;
}

// The file with the header's claimed unpacked length replaced, and its
// checksum made right again.
inline std::string claiming(std::string file, std::uint64_t raw_length) {
  constexpr std::size_t at = 8 + 4 + 4 + 8 * 6 + 4 + 8;
  for (int i = 0; i < 8; ++i) file[at + i] = static_cast<char>((raw_length >> (8 * i)) & 0xFF);
  std::uint32_t root_length = 0;
  for (int i = 0; i < 4; ++i) root_length |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 8 + i])) << (8 * i);
  const std::size_t end = at + 12 + root_length;
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < end; ++i) {
    c ^= static_cast<unsigned char>(file[i]);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  c ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) file[end + i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return file;
}

}  // namespace tallyroot::testing_support
