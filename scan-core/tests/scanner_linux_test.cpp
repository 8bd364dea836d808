// The scanner on Linux: raw names, links, fifos, modes, mount namespaces.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "queries.hpp"
#include "scan_fixture.hpp"
#include "scanner.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;
namespace fs = std::filesystem;

namespace {

// When started with TALLYROOT_CHILD_SCAN set, this binary only scans that
// folder, prints "dirs files bytes denied size" and exits: the parent uses it
// to scan as another user or inside another mount namespace.
const bool g_child_mode = [] {
  const char* path = std::getenv("TALLYROOT_CHILD_SCAN");
  if (!path) return false;
  ScanState state;
  state.apparent = true;
  ScanOutcome out = scan_path(path, state);
  if (out.status != ScanStatus::finished) std::_Exit(3);
  std::printf("%llu %llu %llu %llu %llu\n", (unsigned long long)state.dirs.load(),
              (unsigned long long)state.files.load(), (unsigned long long)state.bytes.load(),
              (unsigned long long)state.denied.load(), (unsigned long long)out.tree->node(0).size);
  std::fflush(stdout);
  std::_Exit(0);
}();

}  // namespace

TEST(Scanner, SizesNamesAndLinks) {
  TempDir tmp;
  const fs::path& r = tmp.path;
  fs::create_directories(r / "sub" / "inner");
  write_file(r / "a.mp4", 100);
  write_file(r / "sub" / "b.pdf", 20);
  write_file(r / "sub" / "inner" / "c.zip", 3);
  write_file(r / "bad\xff\xfe.txt", 5);
  write_file(r / "line\nbreak.jpg", 7);
  fs::create_symlink(r / "a.mp4", r / "link-to-file");
  fs::create_directory_symlink(r / "sub", r / "link-to-dir");
  fs::create_symlink(r / "nowhere", r / "dangling");
  ::mkfifo((r / "fifo").c_str(), 0644);

  ScanState s;
  ScanOutcome out = scan(r, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  const Tree& t = *out.tree;
  // The folders' own sizes and the links' count with the files, as in category other.
  std::uint64_t own = 0;
  for (const char* p : {"", "sub", "sub/inner", "link-to-file", "link-to-dir", "dangling"}) own += own_size_of(r / p);
  EXPECT_EQ(t.node(0).size, 135u + own);
  EXPECT_EQ(t.files(0), 6u);  // the fifo counts as a file of size 0; links are no files
  EXPECT_EQ(s.files, 6u);
  EXPECT_EQ(s.bytes, 135u + own);
  EXPECT_EQ(s.dirs, 3u);
  EXPECT_EQ(t.size(), 1u + 6u + 2u);
  EXPECT_EQ(t.totals(0)[static_cast<int>(Category::media)], 100u);
  EXPECT_EQ(t.totals(0)[static_cast<int>(Category::images)], 7u);
  EXPECT_EQ(t.totals(0)[static_cast<int>(Category::other)], own);  // the fifo is empty
  EXPECT_EQ(t.own_size(0), own_size_of(r) + own_size_of(r / "link-to-file") + own_size_of(r / "link-to-dir") +
                               own_size_of(r / "dangling"));

  // Raw names survive, and the paths built from them name the real files.
  int seen = 0;
  for (NodeId id = 1; id < t.size(); ++id) {
    const std::string path = *node_path(t, id);
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_FALSE(S_ISLNK(st.st_mode));
    if (t.name(id) == "bad\xff\xfe.txt" || t.name(id) == "line\nbreak.jpg") ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST(Scanner, RootReachedThroughALinkIsFollowed) {
  TempDir tmp;
  fs::create_directory(tmp.path / "real");
  write_file(tmp.path / "real" / "f.bin", 11);
  fs::create_directory_symlink(tmp.path / "real", tmp.path / "alias");
  ScanState s;
  ScanOutcome out = scan(tmp.path / "alias", s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  // The root's own size is the folder's, not the link's.
  EXPECT_EQ(out.tree->node(0).size, 11u + own_size_of(tmp.path / "real"));
  EXPECT_EQ(out.tree->name(0), (tmp.path / "alias").string());
}

TEST(Scanner, TimesBefore1970AreZero) {
  TempDir tmp;
  write_file(tmp.path / "old.txt", 1);
  write_file(tmp.path / "new.txt", 1);
  const struct timespec old_times[2] = {{-86400 * 400, 0}, {-86400 * 400, 0}};
  const struct timespec new_times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path / "old.txt").c_str(), old_times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path / "new.txt").c_str(), new_times, 0), 0);
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  for (NodeId id : out.tree->children(0)) {
    if (out.tree->name(id) == "old.txt") {
      EXPECT_EQ(out.tree->node(id).modified, 0);
    } else {
      EXPECT_EQ(out.tree->node(id).modified, 1700000000);
    }
  }
}

TEST(Scanner, UnreadableFoldersAreDenied) {
  TempDir tmp;
  fs::create_directories(tmp.path / "open");
  fs::create_directories(tmp.path / "locked1" / "hidden");
  fs::create_directories(tmp.path / "locked2");
  write_file(tmp.path / "open" / "x.bin", 4);
  write_file(tmp.path / "locked1" / "hidden" / "y.bin", 1000);
  write_file(tmp.path / "locked2" / "z.bin", 1000);
  // A folder that cannot be read still counts its own size.
  std::uint64_t own = 0;
  for (const char* p : {"", "open", "locked1", "locked2"}) own += own_size_of(tmp.path / p);
  ::chmod((tmp.path / "locked1").c_str(), 0);
  ::chmod((tmp.path / "locked2").c_str(), 0);

  if (::geteuid() == 0) {
    // Root reads everything: scan as nobody to make the denial real.
    ChildScan c = run_child({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, tmp.path);
    ASSERT_TRUE(c.ran) << "could not scan as an unprivileged user";
    EXPECT_EQ(c.denied, 2u);
    EXPECT_EQ(c.dirs, 4u);
    EXPECT_EQ(c.files, 1u);
    EXPECT_EQ(c.size, 4u + own);
    return;
  }
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(s.denied, 2u);
  EXPECT_EQ(s.dirs, 4u);
  EXPECT_EQ(out.tree->node(0).size, 4u + own);
  int denied = 0;
  for (NodeId id : out.tree->children(0))
    if (out.tree->node(id).flags & kDenied) {
      ++denied;
      EXPECT_TRUE(out.tree->children(id).empty());
    }
  EXPECT_EQ(denied, 2);
}

TEST(Scanner, MountPointsAreNotEntered) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  TempDir tmp;
  fs::create_directory(tmp.path / "mnt");
  write_file(tmp.path / "here.bin", 9);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string mnt = (tmp.path / "mnt").string();
  // A private mount namespace: the tmpfs exists only for the child scan.
  const std::string inner =
      "mount -t tmpfs tmpfs '" + mnt + "' && head -c 5000 /dev/zero > '" + mnt + "/big.bin' && exec \\\"\\$0\\\"";
  ChildScan c =
      run_child({"unshare", "--mount", "--propagation", "private", "sh", "-c", "\"" + inner + "\""}, tmp.path);
  if (!c.ran) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(c.size, 9u + own_size_of(tmp.path));  // nor does the mount point count
  EXPECT_EQ(c.files, 1u);
  EXPECT_EQ(c.dirs, 1u);  // the mount point itself is skipped
}

TEST(Scanner, FolderWithAMillionEntries) {
  // On tmpfs when there is one: creating a million files on disk takes long.
  const bool shm = ::access("/dev/shm", W_OK) == 0;
  TempDir tmp(shm ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path wide = tmp.path / "wide";
  fs::create_directory(wide);
  int dfd = ::open(wide.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dfd, 0);
  constexpr int kEntries = 1000000;
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "f%07d.dat", i);
    const int f = ::openat(dfd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0) << i;
    ::close(f);
  }
  ::close(dfd);
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(s.files, static_cast<std::uint64_t>(kEntries));
  EXPECT_EQ(out.tree->files(0), static_cast<std::uint64_t>(kEntries));
  EXPECT_EQ(out.tree->size(), kEntries + 2u);
  EXPECT_EQ(out.tree->children(1).size(), static_cast<std::size_t>(kEntries));
}

