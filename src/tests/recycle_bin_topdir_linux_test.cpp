// The trash of another file system: its top-directory trash is used, listed
// and restored from only where the rules for a shared folder hold.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/recycle_bin.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"
#include "tests/trash_requests_linux.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

// Builds trash folders with differing owners, modes and links on a small tmpfs, and checks which
// of them a move, a listing and a restore accept. Both scenarios run in a child process started by
// EXPECT_EXIT: they leave through this function with a message and status 1 at the first mismatch,
// or reach their own end and exit with 0. They need root, because they mount a file system and
// hand folders to another user id. The first scenario walks a table of setups, each starting from
// an empty root; the second changes the owner of a trash that already holds an entry.
[[noreturn]] void child_fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}


// A top-directory trash is used, and listed, only where the rules for a
// shared folder hold; records planted in any other .Trash are never read.
[[noreturn]] void top_directory_trash_rules() {
  const std::string root = private_tmpfs("size=1m", child_fail);
  const std::string uid = std::to_string(getuid());
  // The two places a top-directory trash can be: a .Trash shared by all users with one subfolder
  // per user id, and a .Trash-<uid> belonging to one user.
  const std::string shared = root + "/.Trash", own = root + "/.Trash-" + uid;
  // The planted record names x.txt relative to the top directory, the same path as the item the
  // loop moves. If it were read, it would appear as an additional entry for that path, and its
  // bytes "planted" differ from "mine".
  const auto plant = [&](const std::string& bin) {
    write_file(bin + "/files/x.txt", "planted");
    write_file(bin + "/info/x.txt.trashinfo", "[Trash Info]\nPath=x.txt\nDeletionDate=2099-01-01T00:00:00\n");
  };
  // Every case reuses the same names, so anything left over would change the next one. remove_all
  // deletes a link itself, not its target, which is why elsewhere is listed separately. A missing
  // path is no error.
  const auto clean_up = [&] {
    for (const std::string& leftover : {shared, own, root + "/elsewhere", root + "/x.txt"}) {
      std::error_code ec;
      std::filesystem::remove_all(leftover, ec);
    }
  };
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::string expected_bin;  // empty: no trash can take the item
  };
  // The setups capture root, shared, uid and plant by reference, so they have to run while this
  // function's locals are alive.
  const Case cases[] = {
      {"no sticky bit",
       [&] {
         mkdir(shared.c_str(), 0777);
         // mkdir's mode is reduced by the umask, so chmod sets the exact bits. Mode 0777 lacks the
         // sticky bit, and the move has to fall back to the user's own folder.
         chmod(shared.c_str(), 0777);
         plant(shared + "/" + uid);
       },
       own},
      {"somebody else's folder",
       [&] {
         mkdir(shared.c_str(), 0777);
         chmod(shared.c_str(), 01777);
         plant(shared + "/" + uid);
         // The shared folder itself is in order here; just the subfolder for this user id belongs
         // to somebody else.
         chown((shared + "/" + uid).c_str(), 4242, 4242);
       },
       own},
      {"a link",
       [&] {
         mkdir((root + "/elsewhere").c_str(), 0777);
         // The link's target has the sticky bit and open mode that a proper shared folder has, so
         // being a link is what rules it out.
         chmod((root + "/elsewhere").c_str(), 01777);
         plant(root + "/elsewhere/" + uid);
         symlink("elsewhere", shared.c_str());
       },
       own},
      {"a shared folder of another user's, who could rename in it",
       [&] {
         mkdir(shared.c_str(), 0777);
         chmod(shared.c_str(), 01777);
         chown(shared.c_str(), 4242, 4242);
         plant(shared + "/" + uid);
       },
       own},
      {"a folder of the user's that others can write to",
       [&] {
         mkdir(shared.c_str(), 0777);
         chmod(shared.c_str(), 01777);
         plant(shared + "/" + uid);
         // Shared folder and owner are both right; the write permission for others on the
         // subfolder is what differs.
         chmod((shared + "/" + uid).c_str(), 0777);
       },
       own},
      {"a proper shared trash", [&] {
         // Nothing is planted, so the per-user subfolder does not exist yet and the move has to
         // create it.
         mkdir(shared.c_str(), 0777);
         chmod(shared.c_str(), 01777);
       },
       shared + "/" + uid},
      // No trash can take the item: the move fails and the item stays.
      {"an own trash of another user's",
       [&] {
         // There is no .Trash in this case, so the user's own folder is the one candidate. With it
         // ruled out, the move has to fail and not take another way.
         plant(own);
         chown(own.c_str(), 4242, 4242);
       },
       ""},
      {"an own trash that others can write to",
       [&] {
         plant(own);
         chmod(own.c_str(), 0777);
       },
       ""},
      {"an own trash that is a link",
       [&] {
         plant(root + "/elsewhere");
         symlink("elsewhere", own.c_str());
       },
       ""},
  };
  for (const Case& c : cases) {
    const std::string why = std::string(c.name) + ": ";
    c.set_up();
    // Written after the setup, with bytes that tell the real item from a planted one.
    write_file(root + "/x.txt", "mine");
    const auto moved = trash_paths({root + "/x.txt"});
    if (c.expected_bin.empty()) {
      if (!moved.error) child_fail(why + "the move answered success");
      if (read_file(root + "/x.txt") != "mine") child_fail(why + "the item did not stay");
      // The planted record points within root, so any entry found there was read from a folder
      // that is ruled out.
      for (const auto& e : list_trash().entries) {
        if (linux_platform::is_within(e.path, root)) child_fail(why + "listed a record from " + e.bin);
      }
      clean_up();
      continue;
    }
    if (moved.error || moved.moved.size() != 1) child_fail(why + "the move failed");
    if (moved.moved[0].bin != c.expected_bin) child_fail(why + "moved into " + moved.moved[0].bin);
    // Exactly one entry may point within root. A planted record that was read as well would make
    // it two.
    std::size_t listed = 0;
    for (const auto& e : list_trash().entries) {
      if (linux_platform::is_within(e.path, root)) {
        ++listed;
        if (e.bin != c.expected_bin) child_fail(why + "listed a record from " + e.bin);
      }
    }
    if (listed != 1) child_fail(why + "listed " + std::to_string(listed) + " entries");
    if (restore_from_trash(moved.moved).restored != 1 || read_file(root + "/x.txt") != "mine")
      child_fail(why + "the restore did not bring back the item");
    clean_up();
  }
  // MNT_DETACH takes the mount out of the tree even if something still uses it, so the rmdir that
  // follows finds an ordinary empty folder.
  umount2(root.c_str(), MNT_DETACH);
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(RecycleBinTopDirectory, RecordsOutsideAProperTrashAreNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // Has the child start from a fresh run of the test binary, before it changes any mounts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(top_directory_trash_rules(), ::testing::ExitedWithCode(0), "");
}

// An entry whose trash may no longer be used is neither listed nor taken
// out: the restore fails, and the entry stays with its record until the
// trash is sound again.
[[noreturn]] void a_trash_that_became_unsafe() {
  const std::string root = private_tmpfs("size=1m", child_fail);
  const std::string shared = root + "/.Trash", bin = shared + "/" + std::to_string(getuid());
  mkdir(shared.c_str(), 0777);
  chmod(shared.c_str(), 01777);
  write_file(root + "/x.txt", "mine");
  const auto moved = trash_paths({root + "/x.txt"});
  // Without this check a fallback to .Trash-<uid> would let the rest pass without testing the
  // shared folder.
  if (moved.moved.size() != 1 || moved.moved[0].bin != bin) child_fail("the move did not use the shared trash");
  // Its new owner could rename anything in it.
  if (chown(shared.c_str(), 4242, 4242) != 0) child_fail("cannot hand the shared trash over");
  for (const auto& e : list_trash().entries) {
    if (linux_platform::is_within(e.path, root)) child_fail("listed a record from " + e.bin);
  }
  // Uses the items kept from the move, not a listing, so the restore has to judge the folder by
  // itself.
  const auto refused = restore_from_trash(moved.moved);
  if (!refused.error) child_fail("the restore answered success with " + std::to_string(refused.restored));
  if (exists(root + "/x.txt")) child_fail("the item came out");
  // The bytes and the record must both remain, since neither can be restored without the other.
  if (read_file(bin + "/files/x.txt") != "mine" || !exists(bin + "/info/x.txt.trashinfo"))
    child_fail("the entry did not stay with its record");
  // The test runs as root, so owner 0 makes the folder the user's own again, and the same kept
  // items become restorable.
  if (chown(shared.c_str(), 0, 0) != 0) child_fail("cannot hand the shared trash back");
  if (restore_from_trash(moved.moved).restored != 1 || read_file(root + "/x.txt") != "mine")
    child_fail("the restore from the sound trash failed");
  umount2(root.c_str(), MNT_DETACH);
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(RecycleBinTopDirectory, AnEntryInATrashThatBecameUnsafeStaysWithItsRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(a_trash_that_became_unsafe(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tallyroot
