// Writes a deterministic synthetic folder tree for the scan benchmarks:
//   make_tree DIR [FILES] [FOLDERS]
// Defaults: 1,000,000 files in 60,000 folders, depth up to 12, a few large
// flat folders, a realistic mix of names and extensions. Files are sparse
// (their logical sizes are set, no data is written), so the tree costs inodes,
// not disk space. The same arguments always give the same tree.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "splitmix.hpp"

namespace {

using tallyroot::bench::Rng;

const char* const kWords[] = {"report", "photo", "IMG", "track", "backup", "data", "index", "module", "notes",
                              "invoice", "scan", "video", "clip", "readme", "config", "setup", "lib", "core",
                              "assets", "cache", "thumb", "draft", "final", "2024", "export", "log", "build"};
// Extension mix, weighted roughly like a user's disk with some source trees.
const std::pair<const char*, int> kExts[] = {
    {"jpg", 14}, {"png", 8}, {"txt", 6}, {"js", 8}, {"json", 5}, {"h", 4}, {"cpp", 4}, {"py", 4},
    {"mp3", 3},  {"mp4", 2}, {"pdf", 3}, {"docx", 2}, {"xlsx", 1}, {"dll", 3}, {"so", 2}, {"exe", 1},
    {"zip", 1},  {"gz", 1},  {"log", 4}, {"dat", 4}, {"xml", 3}, {"html", 2}, {"css", 2}, {"svg", 2},
    {"bin", 2},  {"", 3},    {"tar", 1}, {"mkv", 1}, {"heic", 1}, {"md", 2}};

const char* pick_ext(Rng& r) {
  static int total = [] {
    int t = 0;
    for (auto& e : kExts) t += e.second;
    return t;
  }();
  int x = static_cast<int>(r.below(static_cast<std::uint64_t>(total)));
  for (auto& e : kExts) {
    if (x < e.second) return e.first;
    x -= e.second;
  }
  return "dat";
}

std::uint64_t pick_size(Rng& r) {
  // Mostly small, a long tail of large files.
  const std::uint64_t u = r.below(1000);
  if (u < 600) return r.below(16 * 1024);
  if (u < 900) return r.below(1024 * 1024);
  if (u < 990) return r.below(64ull * 1024 * 1024);
  return r.below(2ull * 1024 * 1024 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_tree DIR [FILES] [FOLDERS]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::uint64_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const std::uint64_t folders = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 60000;
  const std::string stamp = root + "/.make_tree-" + std::to_string(files) + "-" + std::to_string(folders);
  if (::access(stamp.c_str(), F_OK) == 0) {
    std::printf("%s is ready\n", root.c_str());
    return 0;
  }
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror("mkdir");
    return 1;
  }

  Rng rng{42};
  struct Folder {
    std::string path;
    int depth;
  };
  std::vector<Folder> all{{root, 0}};
  all.reserve(folders + 1);
  for (std::uint64_t i = 0; i < folders; ++i) {
    // Prefer recent folders as parents, which makes deep chains as well as bushy levels.
    std::size_t parent = rng.below(4) == 0 ? rng.below(all.size()) : all.size() - 1 - rng.below(std::min<std::size_t>(all.size(), 64));
    while (all[parent].depth >= 12) parent = rng.below(all.size());
    std::string name = std::string(kWords[rng.below(std::size(kWords))]) + "_" + std::to_string(i);
    Folder f{all[parent].path + "/" + name, all[parent].depth + 1};
    if (::mkdir(f.path.c_str(), 0755) != 0 && errno != EEXIST) {
      std::perror(f.path.c_str());
      return 1;
    }
    all.push_back(std::move(f));
  }

  // A handful of large flat folders take a fifth of the files.
  const std::size_t flat = std::min<std::size_t>(8, all.size());
  std::vector<std::size_t> flat_ids;
  for (std::size_t i = 0; i < flat; ++i) flat_ids.push_back(rng.below(all.size()));

  for (std::uint64_t i = 0; i < files; ++i) {
    const std::size_t at = (i % 5 == 0) ? flat_ids[rng.below(flat_ids.size())] : rng.below(all.size());
    const char* ext = pick_ext(rng);
    std::string path = all[at].path + "/" + kWords[rng.below(std::size(kWords))] + "-" + std::to_string(i);
    if (*ext) path += std::string(".") + ext;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      return 1;
    }
    if (::ftruncate(fd, static_cast<off_t>(pick_size(rng))) != 0) std::perror("ftruncate");
    ::close(fd);
  }
  const int fd = ::open(stamp.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd >= 0) ::close(fd);
  std::printf("%s: %llu files in %llu folders\n", root.c_str(), (unsigned long long)files,
              (unsigned long long)folders);
  return 0;
}
