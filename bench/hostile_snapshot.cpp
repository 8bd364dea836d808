// Writes a hostile snapshot file for a root into a data folder's history, for
// measuring what reading it costs:
//   hostile_snapshot chain|claim|plain DATA_FOLDER ROOT [KEY]
// chain: a small Brotli body that unpacks to 41,000,000 chained folders.
// claim: a 1-folder body whose header claims 512 MiB once unpacked.
// plain: a well-formed snapshot of the root alone, of size 0.
// The file is DATA_FOLDER/history/<root's folder>/KEY.snap (KEY
// 0000000000000001 unless given); its size is printed.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/history_store.hpp"
#include "app/snapshot_format.hpp"

using namespace tallyroot;

namespace {

void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// One folder record: distance back, name, size, files and six totals of 0.
void record(std::string& out, std::uint64_t back, std::string_view name) {
  put_varint(out, back);
  put_varint(out, name.size());
  out.append(name);
  for (int i = 0; i < 8; ++i) put_varint(out, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc < 4 || (kind != "chain" && kind != "claim" && kind != "plain")) {
    std::fputs("usage: hostile_snapshot chain|claim|plain DATA_FOLDER ROOT [KEY]\n", stderr);
    return 2;
  }
  const bool chain = kind == "chain";
  const std::string data = argv[2];
  const std::string root = argv[3];
  const std::string key = argc > 4 ? argv[4] : "0000000000000001";

  SnapshotHeader header;
  header.root = root;
  header.time = 1766000000;
  SnapshotBody body;
  body.threshold = 0;
  if (chain) {
    constexpr std::uint32_t kFolders = 41'000'000;
    body.raw.reserve(std::size_t{kFolders} * 11);
    record(body.raw, 0, "");
    for (std::uint32_t i = 1; i < kFolders; ++i) record(body.raw, 1, "d");
    body.folders = kFolders;
  } else {
    record(body.raw, 0, "");
    body.folders = 1;
  }
  std::string file = write_snapshot(header, body);
  if (kind == "claim") {
    // Raw length sits after magic, version, flags, time, session, generation,
    // threshold, size, files, count and stored length; the header's CRC is
    // written again over the changed field.
    const std::size_t at = 8 + 4 + 4 + 8 * 6 + 4 + 8;
    const std::uint64_t claimed = 512ull << 20;
    for (int i = 0; i < 8; ++i) file[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    const std::size_t header_end = at + 8 + 4 + root.size();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < header_end; ++i) {
      c ^= static_cast<unsigned char>(file[i]);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) file[header_end + i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  }
  const std::string folder = data + "/history/" + HistoryStore::folder_name(root, false);
  ::mkdir(data.c_str(), 0700);
  ::mkdir((data + "/history").c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/" + key + ".snap";
  std::ofstream(path, std::ios::binary) << file;
  std::printf("%s: %zu bytes\n", path.c_str(), file.size());
  return 0;
}
