// The freedesktop.org Trash on real files. HOME and XDG_DATA_HOME point at a
// temporary folder for the whole test binary (environment_test.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/linux/paths.hpp"
#include "platform/linux/trashinfo.hpp"
#include "recycle_bin.hpp"
#include "test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

// Moves real files, folders and links into the trash, lists them and restores them, then compares
// bytes, record text and leftover files with what was there before. Tests reach the trash through
// move_to_trash, list_trash and restore_from_trash, and look into its files and info folders
// directly where the layout matters. They share the process environment: the home trash is worked
// out from XDG_DATA_HOME at each call, so a test that changes the variable has to put it back
// before TearDown runs. The full-disk case runs in a child process that reports by exit status,
// and the last tests exchange entries with the trash-cli tools.
std::string home_trash() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

// Keeps the entries whose original path lies within the folder, so entries from elsewhere on the
// machine don't disturb the counts. A listing error is recorded as a test failure, but the entries
// that did arrive are still returned.
std::vector<TrashEntry> entries_from(const std::string& folder) {
  std::vector<TrashEntry> out;
  const auto listing = list_trash();
  EXPECT_FALSE(listing.error.has_value());
  for (const auto& e : listing.entries) {
    if (linux_platform::is_within(e.path, folder)) out.push_back(e);
  }
  return out;
}

// Runs a shell command line built from fixed text and quoted test paths.
std::string run(const std::string& command) {
  std::string out;
  // Just standard output is captured, and the exit status from pclose is dropped. Callers redirect
  // standard error themselves and judge success by the output or by the files. A failed popen
  // looks the same as a command that printed nothing.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Wraps the text in single quotes, inside which the shell expands nothing. A quote in the text
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class RecycleBin : public ::testing::Test {
 protected:
  // Runs after a failed or skipped test body too, and before the member dir is destroyed. A trash
  // that was never created is no error for remove_all.
  void TearDown() override {
    // Leave the private trash empty for the next test.
    std::filesystem::remove_all(home_trash());
  }
  TempDir dir;
};

TEST_F(RecycleBin, TrashInfoFormat) {
  using namespace linux_platform;
  // Encoding works on bytes, not characters: é is two bytes in UTF-8 and becomes %C3%A9, while the
  // lone byte FF is kept as %FF. Slashes stay, so the result still reads as a path.
  EXPECT_EQ(percent_encode("/a b/%/é\n\xff~_.-"), "/a%20b/%25/%C3%A9%0A%FF~_.-");
  // Malformed escapes pass through as they are: %zz has no hex digits and %4 ends too early.
  EXPECT_EQ(percent_decode("/a%20b/%25/%C3%A9%0A%FF%zz%4"), "/a b/%/é\n\xff%zz%4");
  // A leap day checks the calendar arithmetic, and formatting it back has to give the same text.
  const auto t = parse_deletion_date("2024-02-29T13:05:09");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_deletion_date(*t), "2024-02-29T13:05:09");
  EXPECT_FALSE(parse_deletion_date("2024-02-29 13:05:09"));
  // Carriage returns before the line ends must not reach the path or the date.
  const auto info = parse_trashinfo("[Trash Info]\r\nPath=a%20b\r\nDeletionDate=2024-02-29T13:05:09\r\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, "a b");
  EXPECT_EQ(info->deleted, *t);
  // This text has neither the Trash Info header nor a deletion date, so it yields no record.
  EXPECT_FALSE(parse_trashinfo("[Other]\nPath=/x\n"));
}

TEST_F(RecycleBin, RoundTripKeepsEveryByteAndLeavesNoTrace) {
  // Each part of this name strains the record format: the literal %20 must not come back as a
  // space, the byte FF is not valid UTF-8, and a raw newline would split the Path line.
  const std::string odd = "odd name %20 \xff\n";
  write_file(dir / "a.bin", std::string(100000, '\x7f') + "end");
  write_file(dir / "folder/inner/deep.txt", "deep");
  write_file(dir / odd, "odd");
  symlink("a.bin", (dir / "link").c_str());
  // a.bin goes before the link that points at it, so the link is already dangling when its turn
  // comes. It has to be moved as a link, without following it.
  const std::vector<std::string> paths = {dir / "a.bin", dir / "folder", dir / odd, dir / "link"};

  ASSERT_EQ(move_to_trash(paths), std::nullopt);
  for (const auto& p : paths) EXPECT_FALSE(exists(p)) << p;

  auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 4u);
  // A set is compared because the order of the listing is not part of what is tested.
  std::set<std::string> listed;
  for (const auto& e : entries) {
    listed.insert(e.path);
    EXPECT_NEAR(static_cast<double>(e.deleted), static_cast<double>(time(nullptr)), 5.0);
  }
  EXPECT_EQ(listed, std::set<std::string>(paths.begin(), paths.end()));
  // The info file holds the absolute path, percent-encoded.
  const std::string info = read_file(home_trash() + "/info/a.bin.trashinfo");
  // Searching backwards from position 0 can match at the very start or not at all, so this is a
  // "starts with" check. The date that follows is left open.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + linux_platform::percent_encode(dir / "a.bin") + "\nDeletionDate=", 0), 0u)
      << info;

  ASSERT_EQ(restore_from_trash(entries), std::nullopt);
  EXPECT_EQ(read_file(dir / "a.bin"), std::string(100000, '\x7f') + "end");
  EXPECT_EQ(read_file(dir / "folder/inner/deep.txt"), "deep");
  EXPECT_EQ(read_file(dir / odd), "odd");
  // readlink writes no terminating zero. The cleared buffer, with one byte held back, supplies it
  // for the string comparison; 5 is the length of a.bin.
  char target[16] = {};
  EXPECT_EQ(readlink((dir / "link").c_str(), target, sizeof target - 1), 5);
  EXPECT_STREQ(target, "a.bin");
  EXPECT_TRUE(entries_from(dir.path()).empty());
  // Without an error_code argument is_empty throws when the folder is missing, so both folders
  // must still exist as well as be empty.
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/info"));
}

TEST_F(RecycleBin, AFailingItemPutsBackWhatTheCallMoved) {
  write_file(dir / "a", "a");
  write_file(dir / "c", "c");
  // The missing item stands in the middle: a has been handled before the failure and c comes after
  // it. Both must end up in place, and the message must name the item that failed.
  const auto error = move_to_trash({dir / "a", dir / "missing", dir / "c"});
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("missing"), std::string::npos) << *error;
  EXPECT_EQ(read_file(dir / "a"), "a");
  EXPECT_EQ(read_file(dir / "c"), "c");
  EXPECT_TRUE(entries_from(dir.path()).empty());
  // A record written for an item that was then put back would show up here.
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/info"));
}

TEST_F(RecycleBin, EqualNamesGetTheirOwnEntriesAndNothingIsOverwritten) {
  write_file(dir / "one/x", "1");
  write_file(dir / "two/x", "2");
  // A stray file in files/ without an info file must not be replaced.
  write_file(home_trash() + "/files/x.2", "stray");
  // Two separate calls make the second x collide with what is already on disk, not with another
  // item of the same request.
  ASSERT_EQ(move_to_trash({dir / "one/x"}), std::nullopt);
  ASSERT_EQ(move_to_trash({dir / "two/x"}), std::nullopt);
  // The first x finds its name free. The second finds x taken by the first and x.2 by the stray
  // file, so it lands on x.3.
  EXPECT_EQ(read_file(home_trash() + "/files/x"), "1");
  EXPECT_EQ(read_file(home_trash() + "/files/x.2"), "stray");
  EXPECT_EQ(read_file(home_trash() + "/files/x.3"), "2");
  EXPECT_EQ(entries_from(dir.path()).size(), 2u);
}

TEST_F(RecycleBin, RestoreRefusesTwinsAndOccupiedPathsBeforeMovingAnything) {
  write_file(dir / "a", "first");
  write_file(dir / "b", "b");
  ASSERT_EQ(move_to_trash({dir / "a", dir / "b"}), std::nullopt);
  write_file(dir / "a", "second");
  ASSERT_EQ(move_to_trash({dir / "a"}), std::nullopt);
  auto entries = entries_from(dir.path());
  // Two entries for a, holding "first" and "second", and one for b.
  ASSERT_EQ(entries.size(), 3u);

  // Two entries for the same path.
  EXPECT_TRUE(restore_from_trash(entries).has_value());
  // Neither path may appear, not even b, which has no rival: the conflict has to be found before
  // the first item moves.
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_FALSE(exists(dir / "b"));

  // Something now sits where one entry would go.
  write_file(dir / "a", "new");
  std::vector<TrashEntry> b_and_a;
  for (const auto& e : entries) {
    if (e.path == dir / "b" || (e.path == dir / "a" && b_and_a.size() < 2)) b_and_a.push_back(e);
  }
  ASSERT_EQ(b_and_a.size(), 2u);
  // The place of b is free, but a is occupied, so the whole call is refused and b stays in the
  // trash too.
  EXPECT_TRUE(restore_from_trash(b_and_a).has_value());
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_EQ(read_file(dir / "a"), "new");
  EXPECT_EQ(entries_from(dir.path()).size(), 3u);
}

TEST_F(RecycleBin, RestoreCreatesMissingFolders) {
  write_file(dir / "gone/sub/f", "f");
  ASSERT_EQ(move_to_trash({dir / "gone/sub/f"}), std::nullopt);
  // Moving just the file left gone/sub behind. Removing the whole tree forces the restore to make
  // two levels of folders again.
  std::filesystem::remove_all(dir / "gone");
  ASSERT_EQ(restore_from_trash(entries_from(dir.path())), std::nullopt);
  EXPECT_EQ(read_file(dir / "gone/sub/f"), "f");
}

TEST_F(RecycleBin, RefusesTheTrashItselfAndRoots) {
  write_file(home_trash() + "/files/keep", "k");
  // Three requests that have to be refused: an item already inside the trash, the file system
  // root, and a path that is not absolute.
  EXPECT_TRUE(move_to_trash({home_trash() + "/files/keep"}).has_value());
  EXPECT_TRUE(move_to_trash({"/"}).has_value());
  EXPECT_TRUE(move_to_trash({"relative/path"}).has_value());
  EXPECT_EQ(read_file(home_trash() + "/files/keep"), "k");
}

TEST_F(RecycleBin, AHomeTrashThatIsALinkIsFollowed) {
  // Copied into a string because the later setenv may invalidate the pointer that getenv returned.
  const std::string old_data = std::getenv("XDG_DATA_HOME");
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "data/Trash");
  // From here on home_trash() and the code under test both resolve to data/Trash, which is a link
  // to elsewhere.
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  write_file(dir / "f.txt", "f");
  // The checks from here on are EXPECT, not ASSERT, since an early return would skip the line that
  // puts XDG_DATA_HOME back.
  EXPECT_EQ(move_to_trash({dir / "f.txt"}), std::nullopt);
  EXPECT_EQ(read_file(dir / "elsewhere/files/f.txt"), "f");
  EXPECT_TRUE(move_to_trash({dir / "elsewhere/files/f.txt"}).has_value());  // the trash itself, by its real path
  EXPECT_EQ(restore_from_trash(entries_from(dir.path())), std::nullopt);
  EXPECT_EQ(read_file(dir / "f.txt"), "f");
  setenv("XDG_DATA_HOME", old_data.c_str(), 1);
}

TEST_F(RecycleBin, OtherFileSystemUsesItsTopDirectoryTrash) {
  // /dev/shm is a file system of its own on Linux; this test writes one
  // private folder there and removes it again.
  struct stat shm {}, here {};
  // With equal device numbers /dev/shm would not count as another file system, and the test would
  // prove nothing.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  const std::string topdir_trash = "/dev/shm/.Trash-" + std::to_string(getuid());
  // The user may already have a trash here with entries of their own; the last line removes the
  // folder only if it was absent at this point.
  const bool had_trash = exists(topdir_trash);
  TempDir other("/dev/shm");
  write_file(other / "big.iso", "iso");
  ASSERT_EQ(move_to_trash({other / "big.iso"}), std::nullopt);
  EXPECT_FALSE(exists(other / "big.iso"));
  EXPECT_FALSE(exists(home_trash() + "/files/big.iso"));
  auto entries = entries_from(other.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, other / "big.iso");
  // bin is the trash folder, and key is the record's file name without the .trashinfo suffix, as
  // the path built below relies on.
  EXPECT_EQ(entries[0].bin, topdir_trash);
  // Relative to the top directory, as the freedesktop.org Trash format allows.
  const std::string info = read_file(topdir_trash + "/info/" + entries[0].key + ".trashinfo");
  // "/dev/shm/" is 9 characters long, so substr(9) turns /dev/shm/abc/big.iso into abc/big.iso.
  EXPECT_NE(info.find("\nPath=" + linux_platform::percent_encode((other / "big.iso").substr(9)) + "\n"),
            std::string::npos)
      << info;
  ASSERT_EQ(restore_from_trash(entries), std::nullopt);
  EXPECT_EQ(read_file(other / "big.iso"), "iso");
  if (!had_trash) std::filesystem::remove_all(topdir_trash);
}

// Runs in a process of its own (a death-test child), inside a private mount
// namespace: a small tmpfs holds both the item and the home trash, and is
// filled to the last byte before the move.
[[noreturn]] void move_on_a_full_disk() {
  // Ends the child at once with status 1, which the parent reports as a mismatch. _Exit runs no
  // destructors or exit handlers.
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(1);
  };
  // A new namespace may still share mount events with its parent. Marking the whole tree private
  // keeps the tmpfs mount from showing up outside.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("no private mount namespace");
  // mkdtemp replaces the X characters in place, so the template must be a writable array.
  char tmpl[] = "/tmp/tallyroot-full-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=256k") != 0) fail("cannot mount a tmpfs");
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  const std::string item = root + "/item.bin";
  write_file(item, "item bytes");
  {
    const int fd = open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    // Whole blocks go first, then single bytes fill what a last short block left over. Each loop
    // ends when write stops returning a positive count.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
  }
  const auto error = move_to_trash({item});
  if (!error) fail("the move reported success on a full disk");
  if (error->find(std::strerror(ENOSPC)) == std::string::npos) fail("unexpected reason: " + *error);
  if (read_file(item) != "item bytes") fail("the item changed");
  // A trash folder that was never created sets ec and counts as empty. ec is read after is_empty
  // has run, because && evaluates from left to right.
  for (const char* part : {"/data/Trash/files", "/data/Trash/info"}) {
    std::error_code ec;
    if (!std::filesystem::is_empty(root + part, ec) && !ec) fail(std::string("left behind in ") + part);
  }
  // The folder is a mount point until this succeeds, and rmdir cannot remove a mount point.
  umount(root.c_str());
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(RecycleBinFullDisk, TheMoveFailsWithTheReasonAndTheItemStays) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // Even root may lack the right to mount, for example in a container. The probe runs in a
  // separate process, so this one keeps its namespace.
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  // The threadsafe style starts the test binary anew for the child instead of continuing from a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(move_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

class TrashCli : public RecycleBin {
 protected:
  // A skip in SetUp keeps the test body from running, while the inherited TearDown still does.
  void SetUp() override {
    if (system("command -v trash-list >/dev/null && command -v trash-put >/dev/null && "
               "command -v trash-restore >/dev/null") != 0) {
      GTEST_SKIP() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    }
  }
};

TEST_F(TrashCli, ListsAndRestoresWhatTallyrootMoved) {
  write_file(dir / "report 2024.pdf", "pdf bytes");
  ASSERT_EQ(move_to_trash({dir / "report 2024.pdf"}), std::nullopt);
  const auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 1u);

  // The command inherits XDG_DATA_HOME from this process, which is how the tool finds the same
  // trash.
  const std::string listed = run("trash-list 2>/dev/null");
  // trash-list prints a space between date and time. Index 10 is the T in 2024-02-29T13:05:09, so
  // the replacement gives 2024-02-29 13:05:09.
  const std::string expected_line =
      linux_platform::format_deletion_date(entries[0].deleted).replace(10, 1, " ") + " " + (dir / "report 2024.pdf");
  EXPECT_NE(listed.find(expected_line), std::string::npos) << listed;

  // trash-restore asks which entry to restore; the only one is number 0.
  run("cd " + quoted(dir.path()) + " && echo 0 | trash-restore " + quoted(dir / "report 2024.pdf") +
      " >/dev/null 2>&1");
  EXPECT_EQ(read_file(dir / "report 2024.pdf"), "pdf bytes");
  EXPECT_TRUE(entries_from(dir.path()).empty());
}

// The opposite direction: another program writes the record, and this code has to list and restore
// it.
TEST_F(TrashCli, ListsWhatTrashPutMoved) {
  write_file(dir / "by trash-put.txt", "x");
  run("trash-put " + quoted(dir / "by trash-put.txt") + " 2>&1");
  // run gives no exit status, so the file's absence is the proof that trash-put worked.
  ASSERT_FALSE(exists(dir / "by trash-put.txt"));
  const auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, dir / "by trash-put.txt");
  ASSERT_EQ(restore_from_trash(entries), std::nullopt);
  EXPECT_EQ(read_file(dir / "by trash-put.txt"), "x");
}

}  // namespace
}  // namespace tallyroot
