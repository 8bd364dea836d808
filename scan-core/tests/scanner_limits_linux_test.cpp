// The scanner under hostile trees: chains deeper than any path, bind mounts
// of the scanned file system, and more entries than a tree can hold.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "queries.hpp"
#include "scan_fixture.hpp"
#include "scanner.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;
namespace fs = std::filesystem;

namespace {

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Makes `levels` nested folders named `name` below `top`, each made relative
// to the one above it; at every level `at_level` may add entries. Calls
// `at_bottom` with the deepest folder open.
template <class AtLevel, class AtBottom>
void make_chain(const fs::path& top, int levels, const std::string& name, AtLevel at_level, AtBottom at_bottom) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    at_level(fd, i);
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << i;
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  at_bottom(fd);
  ::close(fd);
}

void write_at(int dir, const char* name, std::size_t bytes) {
  const int f = ::openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(f, 0);
  const std::string data(bytes, 'x');
  ASSERT_EQ(::write(f, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(f);
}

// Trees deeper than PATH_MAX defeat fs::remove_all; rm takes them apart.
void remove_deep(const fs::path& p) {
  const std::string cmd = "rm -rf '" + p.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST(ScannerLimits, ChainsDeeperThanAnyPath) {
  // 3,000 levels go past PATH_MAX; 20,000 levels of one-byte names, and 300
  // levels of 255-byte names (a 77 KB path) go deeper still.
  struct Case {
    int levels;
    std::size_t name_length;
  };
  for (const Case c : {Case{3000, 1}, Case{20000, 1}, Case{300, 255}}) {
    TempDir tmp;
    make_chain(tmp.path, c.levels, std::string(c.name_length, 'd'), [](int, int) {},
               [](int bottom) { write_at(bottom, "bottom.mp4", 5); });
    const auto before = open_descriptors();
    ScanState s;
    ScanOutcome out = scan(tmp.path, s);
    ASSERT_EQ(out.status, ScanStatus::finished);
    EXPECT_EQ(s.denied, 0u);
    EXPECT_EQ(s.dirs, c.levels + 1u);
    // Every level's own size counts, as du counts it; the file at the bottom too.
    const std::uint64_t du = du_total(tmp.path);
    EXPECT_EQ(out.tree->node(0).size, du);
    EXPECT_EQ(out.tree->totals(0)[static_cast<int>(Category::media)], 5u);
    EXPECT_EQ(open_descriptors(), before) << "the walk left folders open";
    // The current folder is a real path of the chain.
    const std::string current = s.current();
    EXPECT_EQ(current.rfind(tmp.path.string(), 0), 0u);
    EXPECT_EQ((current.size() - tmp.path.string().size()) % (c.name_length + 1), 0u);

    // With room for only a few descriptors, the walk still reaches the bottom.
    ChildScan few = run_child({"prlimit", "--nofile=24:24"}, tmp.path);
    ASSERT_TRUE(few.ran);
    EXPECT_EQ(few.denied, 0u);
    EXPECT_EQ(few.dirs, c.levels + 1u);
    EXPECT_EQ(few.size, du);
    remove_deep(tmp.path / std::string(c.name_length, 'd'));
  }
}

TEST(ScannerLimits, DeepFoldersWithSiblingsAreAllCounted) {
  // Past the depth where folders are opened relative to each other, every
  // level has a side folder with a file and an empty one beside the way down,
  // in whatever order the listing gives: the walk comes back up for them.
  constexpr int kLevels = 2500;
  TempDir tmp;
  make_chain(
      tmp.path, kLevels, "down",
      [](int dir, int level) {
        const char* side = level % 2 ? "a-side" : "z-side";
        ASSERT_EQ(::mkdirat(dir, side, 0755), 0);
        ASSERT_EQ(::mkdirat(dir, "empty", 0755), 0);
        const int fd = ::openat(dir, side, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        write_at(fd, "f.bin", 3);
        ::close(fd);
      },
      [](int) {});
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(s.denied, 0u);
  EXPECT_EQ(s.dirs, 1u + 3u * kLevels);
  EXPECT_EQ(s.files, static_cast<std::uint64_t>(kLevels));
  EXPECT_EQ(out.tree->node(0).size, du_total(tmp.path));
  std::uint64_t own = 0;
  for (NodeId id = 0; id < out.tree->size(); ++id) own += out.tree->own_size(id);
  EXPECT_EQ(out.tree->node(0).size - own, 3u * kLevels) << "the files";
  // The deepest side folder's file has the right path.
  std::uint64_t checked = 0;
  for (NodeId id = 1; id < out.tree->size(); ++id) {
    if (out.tree->node(id).is_folder() || out.tree->node(id).parent == 0) continue;
    const std::string path = *node_path(*out.tree, id);
    if (path.size() < 3000) continue;
    EXPECT_EQ(path.substr(path.size() - 11), "-side/f.bin") << path.substr(path.size() - 40);
    ++checked;
  }
  EXPECT_GT(checked, 1000u);
  remove_deep(tmp.path / "down");
}

TEST(ScannerLimits, MoreEntriesThanTheLimitStopTheWalk) {
  TempDir tmp;
  fs::create_directory(tmp.path / "sub");
  write_file(tmp.path / "1.txt", 1);
  write_file(tmp.path / "2.txt", 1);
  write_file(tmp.path / "sub" / "3.txt", 1);
  // Five entries: the scanned folder, three files and one subfolder.
  for (const auto& [limit, status] : {std::pair{5u, ScanStatus::finished}, std::pair{4u, ScanStatus::too_many},
                                     std::pair{1u, ScanStatus::too_many}}) {
    ScanState s;
    ScanOutcome out = scan_path_with(tmp.path.string(), s, {.max_entries = limit});
    EXPECT_EQ(out.status, status) << limit;
    EXPECT_EQ(out.tree.has_value(), status == ScanStatus::finished) << limit;
    if (out.tree) {
      EXPECT_EQ(out.tree->size(), 5u);
    }
  }

  // A deep chain stops soon after the limit instead of walking on.
  TempDir deep;
  make_chain(deep.path, 3000, "d", [](int, int) {}, [](int) {});
  ScanState s;
  EXPECT_EQ(scan_path_with(deep.path.string(), s, {.max_entries = 1000}).status, ScanStatus::too_many);
  EXPECT_LE(s.dirs.load(), 1001u);
  remove_deep(deep.path / "d");
}

TEST(ScannerLimits, BindMountsOfTheSameFileSystemAreSkipped) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempDir tmp;
  fs::create_directories(tmp.path / "src");
  fs::create_directories(tmp.path / "deep er" / "bind target");
  write_file(tmp.path / "src" / "data.bin", 5000);
  write_file(tmp.path / "here.bin", 9);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string src = (tmp.path / "src").string();
  const std::string dst = (tmp.path / "deep er" / "bind target").string();
  // A private mount namespace: the bind mount exists only for the child scan.
  const std::string inner = "mount --bind '" + src + "' '" + dst + "' && exec \\\"\\$0\\\"";
  ChildScan c =
      run_child({"unshare", "--mount", "--propagation", "private", "sh", "-c", "\"" + inner + "\""}, tmp.path);
  if (!c.ran) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(c.size, 5009u + own_size_of(tmp.path) + own_size_of(tmp.path / "src") + own_size_of(tmp.path / "deep er"))
      << "the bound folder counted twice";
  EXPECT_EQ(c.files, 2u);
  EXPECT_EQ(c.dirs, 3u);  // the root, src and "deep er"; the mount point is skipped
  EXPECT_EQ(c.denied, 0u);
}
