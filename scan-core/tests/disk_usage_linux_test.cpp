// The two measures of a scan on a real folder: disk usage and apparent size,
// sparse files, files with several names, and the categories that depend on
// a file's mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>

#include "queries.hpp"
#include "removal.hpp"
#include "scan_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

struct Fixture {
  TempDir tmp;
  fs::path root = tmp.path / "root";

  Fixture() {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "bin");
    // 1 GiB long, 4 KiB of it written.
    const int fd = ::open((root / "disk.img").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(GiB)), 0);
    const std::string block(4096, 'x');
    EXPECT_EQ(::pwrite(fd, block.data(), block.size(), 1 << 20), 4096);
    ::close(fd);
    // One file, three names, two of them in a.
    write_file(root / "a" / "shared.bin", 40000);
    fs::create_hard_link(root / "a" / "shared.bin", root / "a" / "again.bin");
    fs::create_hard_link(root / "a" / "shared.bin", root / "b" / "third.bin");
    write_file(root / "a" / "notes.txt", 1500);
    write_file(root / "b" / "song.mp3", 9000);
    write_file(root / "bin" / "tool", 700);
    fs::permissions(root / "bin" / "tool", fs::perms::owner_all);
    write_file(root / "bin" / "libx.so.1.2", 2500);
    write_file(root / "bin" / "README", 100);
    write_file(root / "bin" / "run.sh", 100);
    fs::permissions(root / "bin" / "run.sh", fs::perms::owner_all);
  }

  // What du counts for `dir`, in one measure: the folder itself and every
  // entry below it, a file with several names once.
  static std::uint64_t unique_sum(const fs::path& dir, bool apparent) {
    std::set<ino_t> seen;
    std::uint64_t sum = own_size_of(dir, apparent);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !seen.insert(st.st_ino).second)) continue;
      sum += apparent ? static_cast<std::uint64_t>(st.st_size) : static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    return sum;
  }

  Tree scan(bool apparent) const {
    ScanState s;
    s.apparent = apparent;
    ScanOutcome out = scan_path(root.string(), s);
    EXPECT_EQ(out.status, ScanStatus::finished);
    return std::move(*out.tree);
  }
};

NodeId child(const Tree& t, NodeId folder, std::string_view name) {
  for (NodeId c : t.children(folder))
    if (t.name(c) == name) return c;
  return kNoNode;
}

std::uint64_t blocks_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

}  // namespace

TEST(DiskUsage, TotalsInBothMeasuresCountEveryFileOnce) {
  Fixture fx;
  if (blocks_of(fx.root / "disk.img") >= GiB) GTEST_SKIP() << "this file system does not keep sparse files";
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent ? "apparent" : "disk");
    const Tree t = fx.scan(apparent);
    EXPECT_EQ(t.apparent(), apparent);
    EXPECT_EQ(t.node(0).size, Fixture::unique_sum(fx.root, apparent));
    EXPECT_EQ(t.files(0), 10u);  // every name keeps its node

    const NodeId img = child(t, 0, "disk.img");
    ASSERT_NE(img, kNoNode);
    EXPECT_EQ(t.node(img).size, apparent ? GiB : blocks_of(fx.root / "disk.img"));

    // Of the three names, the lowest id carries the size, the others 0.
    const NodeId a = child(t, 0, "a"), b = child(t, 0, "b");
    const NodeId names[] = {child(t, a, "shared.bin"), child(t, a, "again.bin"), child(t, b, "third.bin")};
    const NodeId lowest = std::min({names[0], names[1], names[2]});
    const std::uint64_t file = apparent ? 40000 : blocks_of(fx.root / "a" / "shared.bin");
    for (NodeId n : names) {
      ASSERT_NE(n, kNoNode);
      EXPECT_EQ(t.node(n).size, n == lowest ? file : 0u) << t.name(n);
      ASSERT_NE(t.linked(n), nullptr);
      EXPECT_EQ(t.linked(n)->size, file);
    }
    // The folder with two of the names holds the file once, or not at all
    // when the carrying name is the one in b.
    const bool a_carries = t.node(lowest).parent == a;
    const std::uint64_t notes = apparent ? 1500 : blocks_of(fx.root / "a" / "notes.txt");
    EXPECT_EQ(t.node(a).size, own_size_of(fx.root / "a", apparent) + notes + (a_carries ? file : 0));
    EXPECT_EQ(t.node(a).size + t.node(b).size, Fixture::unique_sum(fx.root / "a", apparent) +
                                                   own_size_of(fx.root / "b", apparent) +
                                                   (apparent ? 9000 : blocks_of(fx.root / "b" / "song.mp3")));
    EXPECT_EQ(t.linked(child(t, a, "notes.txt")), nullptr);
  }
}

TEST(DiskUsage, CategoriesFollowNameAndMode) {
  Fixture fx;
  const Tree t = fx.scan(false);
  const NodeId bin = child(t, 0, "bin");
  const std::pair<const char*, Category> cases[] = {
      {"tool", Category::apps},        // executable, no extension
      {"libx.so.1.2", Category::apps}, // versioned shared object
      {"README", Category::other},     // no extension, not executable
      {"run.sh", Category::other},     // executable, but an extension of its own
  };
  for (const auto& [name, category] : cases) {
    const NodeId id = child(t, bin, name);
    ASSERT_NE(id, kNoNode) << name;
    EXPECT_EQ(static_cast<Category>(t.node(id).category), category) << name;
  }
  EXPECT_EQ(static_cast<Category>(t.node(child(t, 0, "disk.img")).category), Category::archives);
}

TEST(DiskUsage, ExecutableNamesWithoutAnExtension) {
  const std::tuple<const char*, bool, Category> cases[] = {
      {"gcc-12", true, Category::apps},          {"gcc-12", false, Category::other},
      {".hidden", true, Category::apps},         {"notes.", true, Category::apps},
      {"python3.11", true, Category::other},     {"x.averylongext", true, Category::apps},
      {"setup.exe", false, Category::apps},      {"photo.jpg", true, Category::images},
  };
  for (const auto& [name, executable, category] : cases)
    EXPECT_EQ(classify_file(name, executable), category) << name << (executable ? " +x" : "");
}

TEST(DiskUsage, MovingANameKeepsTheFileInTheTotalsWhileAnotherNameRemains) {
  Fixture fx;
  Tree t = fx.scan(false);
  const std::uint64_t total = t.node(0).size;
  const NodeId a = child(t, 0, "a"), b = child(t, 0, "b");
  const NodeId names[] = {child(t, a, "shared.bin"), child(t, a, "again.bin"), child(t, b, "third.bin")};
  const std::uint64_t file = blocks_of(fx.root / "a" / "shared.bin");
  auto carriers = [&] {
    std::uint64_t sum = 0;
    for (NodeId n : names)
      if (!t.node(n).is_removed() && !below_removed(t, n)) sum += t.node(n).size;
    return sum;
  };

  // Folder a with two names goes: the third name takes the size over.
  remove_node(t, a);
  EXPECT_EQ(t.node(0).size, total - (t.node(a).size));
  EXPECT_EQ(t.node(names[2]).size, file);
  EXPECT_EQ(carriers(), file);
  EXPECT_EQ(t.node(b).size, blocks_of(fx.root / "b") + file + blocks_of(fx.root / "b" / "song.mp3"));
  EXPECT_EQ(bytes_named_elsewhere(t), 0u);

  // The last name goes too: now the file leaves the total.
  const std::uint64_t before_last = t.node(0).size;
  remove_node(t, names[2]);
  EXPECT_EQ(t.node(0).size, before_last - file);

  // Undo in reverse order brings back exactly the scan's figures.
  restore_node(t, names[2]);
  restore_node(t, a);
  EXPECT_EQ(t.node(0).size, total);
  const NodeId lowest = std::min({names[0], names[1], names[2]});
  for (NodeId n : names) EXPECT_EQ(t.node(n).size, n == lowest ? file : 0u);
  const Tree fresh = fx.scan(false);
  EXPECT_EQ(t.node(a).size, fresh.node(a).size);
  EXPECT_EQ(t.node(b).size, fresh.node(b).size);
  EXPECT_EQ(t.children(0).size(), fresh.children(0).size());
  for (std::size_t i = 0; i < t.children(0).size(); ++i) EXPECT_EQ(t.children(0)[i], fresh.children(0)[i]);
}

namespace {

constexpr std::uint64_t kHugeFile = (std::uint64_t{1} << 63) - 1;  // the largest length Linux allows

// Where files of kHugeFile bytes that take no room can be made: a file
// system that allows them (tmpfs does, ext4 stops at 16 TiB), or none.
std::optional<fs::path> huge_file_base() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::error_code ec;
    if (!fs::is_directory(base, ec) || ::access(base, W_OK) != 0) continue;
    TempDir dir(base);
    const fs::path probe = dir.path / "probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    const bool fits = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(kHugeFile)) == 0;
    if (fd >= 0) ::close(fd);
    if (fits) return fs::path(base);
  }
  return std::nullopt;
}

void huge_file(const fs::path& p, std::uint64_t length = kHugeFile) {
  fs::create_directories(p.parent_path());
  const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0) << p;
  ::close(fd);
}

}  // namespace

// Sparse files whose lengths add up past 2^64: the apparent totals stop at
// the ceiling, and a folder there shows its exact size again once names are
// moved out of it, also when the size of a hard-linked file passes from one
// name to another.
TEST(DiskUsage, HugeSparseFilesStopAtTheCeilingAndComeBackBelowIt) {
  const std::optional<fs::path> base = huge_file_base();
  if (!base) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  TempDir dir(*base);
  const fs::path root = dir.path / "root";
  ASSERT_NO_FATAL_FAILURE(huge_file(root / "one" / "x.img"));
  fs::create_directories(root / "two");
  fs::create_hard_link(root / "one" / "x.img", root / "two" / "x.img");
  ASSERT_NO_FATAL_FAILURE(huge_file(root / "three" / "y.img"));
  // A little shorter, so that two of the files and the folders' own sizes
  // stay below the ceiling.
  constexpr std::uint64_t kShorter = kHugeFile - (1u << 20);
  ASSERT_NO_FATAL_FAILURE(huge_file(root / "four" / "z.img", kShorter));
  std::uint64_t own = 0;
  for (const char* p : {"", "one", "two", "three", "four"}) own += own_size_of(root / p);
  ASSERT_LT(own, 1u << 20);

  ScanState state;
  state.apparent = true;
  ScanOutcome out = scan_path(root.string(), state);
  ASSERT_EQ(out.status, ScanStatus::finished);
  Tree& t = *out.tree;
  EXPECT_EQ(t.node(0).size, UINT64_MAX);
  EXPECT_EQ(state.bytes.load(), UINT64_MAX) << "the running total of the walk";
  EXPECT_EQ(uncapped_size(t, 0), WideSize{2} * kHugeFile + kShorter + own);

  // Of the two names of x.img, the one with the lower id carries its size.
  const NodeId one = child(t, 0, "one"), two = child(t, 0, "two"), three = child(t, 0, "three");
  const NodeId x1 = child(t, one, "x.img"), x2 = child(t, two, "x.img"), y = child(t, three, "y.img");
  const NodeId carrier = std::min(x1, x2), heir = std::max(x1, x2);
  const NodeId heir_folder = t.node(heir).parent;
  const NodeId carrier_folder = t.node(carrier).parent;
  EXPECT_EQ(t.node(carrier_folder).size, kHugeFile + t.own_size(carrier_folder));
  EXPECT_EQ(t.node(heir_folder).size, t.own_size(heir_folder));

  remove_node(t, y);
  const std::uint64_t below = kHugeFile + kShorter + own;
  EXPECT_EQ(t.node(0).size, below);
  remove_node(t, carrier);  // the other name takes over the size
  EXPECT_EQ(t.node(heir_folder).size, kHugeFile + t.own_size(heir_folder));
  EXPECT_EQ(t.node(0).size, below);
  // Put back, the first name carries again: the root passes the ceiling for
  // a moment and must come back to exactly what its children hold.
  restore_node(t, carrier);
  EXPECT_EQ(t.node(heir_folder).size, t.own_size(heir_folder));
  EXPECT_EQ(t.node(0).size, below);
  EXPECT_EQ(t.totals(0)[static_cast<int>(Category::archives)], kHugeFile + kShorter);
  EXPECT_EQ(t.totals(0)[static_cast<int>(Category::other)], own);
  restore_node(t, y);
  EXPECT_EQ(t.node(0).size, UINT64_MAX);

  // The disk-usage measure of the same files is a few blocks.
  ScanState disk;
  ScanOutcome blocks = scan_path(root.string(), disk);
  ASSERT_EQ(blocks.status, ScanStatus::finished);
  EXPECT_EQ(blocks.tree->node(0).size, Fixture::unique_sum(root, false));
}
