// The trash on a full disk: a move that cannot write its record, and a
// restore that runs out of inodes half way, leave everything where it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/recycle_bin.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"
#include "tests/trash_requests_linux.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

// Runs in a process of its own (a death-test child), inside a private mount
// namespace: a small tmpfs holds both the item and the home trash, and is
// filled to the last byte before the move.
[[noreturn]] void move_on_a_full_disk() {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(1);
  };
  const std::string root = private_tmpfs("size=256k", fail);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  const std::string item = root + "/item.bin";
  write_file(item, "item bytes");
  {
    const int fd = open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
  }
  const auto error = trash_paths({item}).error;
  if (!error) fail("the move reported success on a full disk");
  if (error->find(std::strerror(ENOSPC)) == std::string::npos) fail("unexpected reason: " + *error);
  if (read_file(item) != "item bytes") fail("the item changed");
  for (const char* part : {"/data/Trash/files", "/data/Trash/info"}) {
    std::error_code ec;
    if (!std::filesystem::is_empty(root + part, ec) && !ec) fail(std::string("left behind in ") + part);
  }
  umount(root.c_str());
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(RecycleBinFullDisk, TheMoveFailsWithTheReasonAndTheItemStays) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(move_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void child_fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

// A restore that fails half way takes back what it restored and the folders
// it made: the file system runs out of inodes between two items.
[[noreturn]] void restore_runs_out_of_inodes() {
  const std::string root = private_tmpfs("size=1m,nr_inodes=64", child_fail);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  write_file(root + "/a/sub/A.txt", "A bytes");
  write_file(root + "/b/sub/B.txt", "B bytes");
  std::vector<TrashRequest> requests(2);
  requests[0].place = {root, {"a", "sub", "A.txt"}};
  requests[0].seen = request(root + "/a/sub/A.txt").seen;
  requests[1].place = {root, {"b", "sub", "B.txt"}};
  requests[1].seen = request(root + "/b/sub/B.txt").seen;
  const auto moved = move_to_trash(requests);
  if (moved.moved.size() != 2) child_fail("the move failed");
  std::filesystem::remove_all(root + "/a");
  std::filesystem::remove_all(root + "/b");
  // Use up every inode, then give back the two that A's folders need.
  int fillers = 0;
  while (true) {
    const int fd = open((root + "/f" + std::to_string(fillers)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    close(fd);
    ++fillers;
  }
  for (int i = 0; i < 2; ++i) unlink((root + "/f" + std::to_string(--fillers)).c_str());
  const auto failed = restore_from_trash(moved.moved);
  if (!failed.error) child_fail("the restore reported success");
  if (exists(root + "/a") || exists(root + "/b")) child_fail("folders made by the failed restore were left behind");
  if (read_file(root + "/data/Trash/files/A.txt") != "A bytes" || read_file(root + "/data/Trash/files/B.txt") != "B bytes")
    child_fail("the entries are not back in the trash");
  if (!exists(root + "/data/Trash/info/A.txt.trashinfo") || !exists(root + "/data/Trash/info/B.txt.trashinfo"))
    child_fail("a record went missing");
  while (fillers > 0) unlink((root + "/f" + std::to_string(--fillers)).c_str());
  const auto again = restore_from_trash(moved.moved);
  if (again.error || again.restored != 2) child_fail("the second restore failed");
  if (read_file(root + "/a/sub/A.txt") != "A bytes" || read_file(root + "/b/sub/B.txt") != "B bytes")
    child_fail("the bytes changed");
  std::_Exit(0);
}

TEST(RecycleBinFullDisk, AFailedRestoreTakesAwayTheFoldersItMade) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(restore_runs_out_of_inodes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tallyroot
