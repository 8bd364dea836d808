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
#include <functional>
#include <set>

#include "platform/linux/paths_linux.hpp"
#include "platform/linux/trashinfo_linux.hpp"
#include "app/recycle_bin.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"
#include "tests/trash_requests_linux.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

// Read from the environment at each call, because one test points XDG_DATA_HOME at a folder of its
// own for a while.
std::string home_trash() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

// No entry in the home trash (which a move that changed nothing never made).
bool trash_empty() {
  // Only info/ is looked at: an entry has its record there, so a stray file in files/ does not
  // count.
  std::error_code ec;
  return !std::filesystem::exists(home_trash() + "/info") || std::filesystem::is_empty(home_trash() + "/info", ec);
}

// Keeps the entries whose original path lies inside `folder`. The listing can also hold planted
// records and the trash of other file systems, and these must not disturb a test's counts.
std::vector<TrashEntry> entries_from(const std::string& folder) {
  std::vector<TrashEntry> out;
  const auto listing = list_trash();
  EXPECT_FALSE(listing.error.has_value());
  for (const auto& e : listing.entries) {
    if (linux_platform::is_within(e.path, folder)) out.push_back(e);
  }
  return out;
}

// Moves the items and expects every one of them to go.
std::vector<TrashedItem> move_all(const std::vector<std::string>& paths) {
  MoveOutcome out = trash_paths(paths);
  // The message is evaluated only when the expectation fails, and then the error has a value to
  // read.
  EXPECT_FALSE(out.error.has_value()) << *out.error;
  // `changed` holds the indexes of requests that were passed over because the item no longer
  // matched; a fresh request should have none.
  EXPECT_TRUE(out.changed.empty());
  EXPECT_EQ(out.moved.size(), paths.size());
  return out.moved;
}

// Runs a shell command line built from fixed text and quoted test paths.
std::string run(const std::string& command) {
  std::string out;
  // Only standard output is collected and the exit status is dropped, so callers check the files
  // or the text afterwards. If the shell cannot start, the result is empty.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // Waits for the shell to end, so the caller sees the finished work on disk.
  pclose(p);
  return out;
}

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The test framework builds a new object for each test, so every test has its own `dir`, while the
// home trash is shared by all of them. TearDown finds that trash through XDG_DATA_HOME, so a test
// that changes the variable must put it back before it ends.
class RecycleBin : public ::testing::Test {
 protected:
  void TearDown() override {
    // Leave the private trash empty for the next test.
    std::filesystem::remove_all(home_trash());
  }
  TempDir dir;
};

TEST_F(RecycleBin, TrashInfoFormat) {
  using namespace linux_platform;
  // Encoding works on bytes, not characters: é gives two escapes, and the lone byte FF, which is
  // not valid UTF-8, survives as well. Slashes stay readable.
  EXPECT_EQ(percent_encode("/a b/%/é\n\xff~_.-"), "/a%20b/%25/%C3%A9%0A%FF~_.-");
  // Malformed escapes are kept as text: "%zz" has no hex digits and "%4" ends too early.
  EXPECT_EQ(percent_decode("/a%20b/%25/%C3%A9%0A%FF%zz%4"), "/a b/%/é\n\xff%zz%4");
  const auto t = parse_deletion_date("2024-02-29T13:05:09");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_deletion_date(*t), "2024-02-29T13:05:09");
  EXPECT_FALSE(parse_deletion_date("2024-02-29 13:05:09"));
  // Windows line ends are accepted, and a relative path is returned as it stands, only decoded.
  const auto info = parse_trashinfo("[Trash Info]\r\nPath=a%20b\r\nDeletionDate=2024-02-29T13:05:09\r\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, "a b");
  EXPECT_EQ(info->deleted, *t);
  EXPECT_FALSE(parse_trashinfo("[Other]\nPath=/x\n"));
}

TEST_F(RecycleBin, RoundTripKeepsEveryByteAndLeavesNoTrace) {
  // Three traps in one name: a literal "%20", a byte that is not UTF-8, and a newline. The percent
  // sign has to be written as "%2520", or reading the record would turn it into a space.
  const std::string odd = "odd name %20 \xff\n";
  write_file(dir / "a.bin", std::string(100000, '\x7f') + "end");
  write_file(dir / "folder/inner/deep.txt", "deep");
  write_file(dir / odd, "odd");
  const std::vector<std::string> paths = {dir / "a.bin", dir / "folder", dir / odd};

  const auto moved = move_all(paths);
  for (const auto& p : paths) EXPECT_FALSE(exists(p)) << p;

  auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 3u);
  std::set<std::string> listed;
  for (const auto& e : entries) {
    listed.insert(e.path);
    // Five seconds of slack cover the whole-second dates and a slow run.
    EXPECT_NEAR(static_cast<double>(e.deleted), static_cast<double>(time(nullptr)), 5.0);
  }
  EXPECT_EQ(listed, std::set<std::string>(paths.begin(), paths.end()));
  // The info file holds the absolute path, percent-encoded.
  const std::string info = read_file(home_trash() + "/info/a.bin.trashinfo");
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The date after it varies and is left out.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + linux_platform::percent_encode(dir / "a.bin") + "\nDeletionDate=", 0), 0u)
      << info;

  // The restore is given what the move returned rather than paths, so it knows exactly which
  // entries to bring back.
  const auto back = restore_from_trash(moved);
  ASSERT_FALSE(back.error.has_value()) << *back.error;
  EXPECT_EQ(back.restored, 3u);
  EXPECT_EQ(read_file(dir / "a.bin"), std::string(100000, '\x7f') + "end");
  EXPECT_EQ(read_file(dir / "folder/inner/deep.txt"), "deep");
  EXPECT_EQ(read_file(dir / odd), "odd");
  EXPECT_TRUE(entries_from(dir.path()).empty());
  // Both halves of an entry must be gone: a leftover in files/ would hold space unseen, and one in
  // info/ would be a record without an item.
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/info"));
}

// The item that fails stands between two good ones, so the test covers one that may already have
// moved and one not yet reached. Both must end up in place, with no record left over.
TEST_F(RecycleBin, AFailingItemPutsBackWhatTheCallMoved) {
  write_file(dir / "a", "a");
  write_file(dir / "c", "c");
  write_file(home_trash() + "/files/keep", "k");
  // A part of the trash itself cannot go to the trash: the whole call fails.
  const auto out = trash_paths({dir / "a", home_trash() + "/files/keep", dir / "c"});
  ASSERT_TRUE(out.error.has_value());
  EXPECT_NE(out.error->find("keep"), std::string::npos) << *out.error;
  EXPECT_TRUE(out.moved.empty());
  EXPECT_EQ(read_file(dir / "a"), "a");
  EXPECT_EQ(read_file(dir / "c"), "c");
  EXPECT_EQ(read_file(home_trash() + "/files/keep"), "k");
  EXPECT_TRUE(entries_from(dir.path()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(home_trash() + "/info"));
}

TEST_F(RecycleBin, ItemsThatAreGoneOrChangedArePassedOver) {
  write_file(dir / "file", "12345");
  std::filesystem::create_directories(dir / "folder");
  // Apart from "gone", the cases falsify what the request remembers instead of touching the disk.
  // The move compares the two, so either way they no longer agree.
  const struct Case {
    const char* name;
    std::function<void(TrashRequest&)> change;
  } cases[] = {
      {"gone", [&](TrashRequest&) { std::filesystem::remove(dir / "file"); }},
      {"other size", [](TrashRequest& r) { r.seen.size += 1; }},
      {"other time", [](TrashRequest& r) { r.seen.modified -= 60; }},
      {"a folder now", [](TrashRequest& r) { r.seen.folder = false; }},
      {"a file now", [](TrashRequest& r) { r.seen.folder = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again each round, because the "gone" case removed it. This has to come before the
    // requests are built, as they take their figures from the file on disk.
    write_file(dir / "file", "12345");
    std::vector<TrashRequest> requests = {request(dir / "file"), request(dir / "folder")};
    // The folder is changed into a file for the "a folder now" case only.
    TrashRequest& target = std::string(c.name) == "a folder now" ? requests[1] : requests[0];
    c.change(target);
    const auto out = move_to_trash(requests);
    ASSERT_FALSE(out.error.has_value()) << *out.error;
    // A mismatch is not an error: one request is reported as changed while the other still moves.
    ASSERT_EQ(out.changed.size(), 1u);
    ASSERT_EQ(out.moved.size(), 1u);
    // Puts the item that did move back, so the next round starts with both.
    const auto back = restore_from_trash(out.moved);
    ASSERT_FALSE(back.error.has_value()) << *back.error;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_TRUE(trash_empty());
}

TEST_F(RecycleBin, AFolderSwappedForALinkStopsTheMove) {
  write_file(dir / "junk/thesis.odt", "junk copy");
  write_file(dir / "Documents/thesis.odt", "the real thesis");
  TrashRequest r;
  // The place is a base folder plus the names below it, which lets the move check each step for a
  // link. A single joined path would lead through the swapped folder unnoticed.
  r.place = {dir.path(), {"junk", "thesis.odt"}};
  std::filesystem::remove_all(dir / "junk");
  std::filesystem::create_directory_symlink(dir / "Documents", dir / "junk");
  // The file behind the link matches what the scan saw in every way.
  r.seen = request(dir / "Documents/thesis.odt").seen;
  const auto out = move_to_trash({r});
  ASSERT_FALSE(out.error.has_value()) << *out.error;
  // Index 0 is the only request. Since size, time and kind all match, the link itself must be what
  // gave it away.
  EXPECT_EQ(out.changed, std::vector<std::size_t>{0});
  EXPECT_EQ(read_file(dir / "Documents/thesis.odt"), "the real thesis");
  EXPECT_TRUE(trash_empty());
}

TEST_F(RecycleBin, ARestoreNeverFollowsALinkInTheFolderItCameFrom) {
  write_file(dir / "junk/notes.txt", "notes");
  TrashRequest r;
  r.place = {dir.path(), {"junk", "notes.txt"}};
  r.seen = request(dir / "junk/notes.txt").seen;
  const auto out = move_to_trash({r});
  ASSERT_EQ(out.moved.size(), 1u);
  // Works because the move left junk empty; a link of the same name then takes its place. A
  // restore that followed it would drop notes.txt into elsewhere.
  std::filesystem::remove(dir / "junk");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "junk");
  const auto back = restore_from_trash(out.moved);
  EXPECT_TRUE(back.error.has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  // The refused restore leaves the stored file and its record together, so the entry can still be
  // restored later.
  EXPECT_EQ(read_file(home_trash() + "/files/notes.txt"), "notes");
  EXPECT_TRUE(exists(home_trash() + "/info/notes.txt.trashinfo"));
  // With the folder as it was, the same entry comes back.
  std::filesystem::remove(dir / "junk");
  // The link is gone and no folder replaced it, so this restore also has to create junk.
  const auto again = restore_from_trash(out.moved);
  ASSERT_FALSE(again.error.has_value()) << *again.error;
  EXPECT_EQ(read_file(dir / "junk/notes.txt"), "notes");
}

TEST_F(RecycleBin, RestoreBringsBackExactlyTheEntriesTheMoveMade) {
  write_file(dir / "report.txt", "mine");
  // A record for the same path, dated later, planted by someone else.
  write_file(home_trash() + "/files/report.txt", "planted");
  write_file(home_trash() + "/info/report.txt.trashinfo",
             "[Trash Info]\nPath=" + linux_platform::percent_encode(dir / "report.txt") +
                 "\nDeletionDate=2099-01-01T00:00:00\n");
  // The planted entry already holds the name report.txt, so this one gets another key. A restore
  // that looked for the path and took the latest date would bring back "planted".
  const auto moved = move_all({dir / "report.txt"});
  ASSERT_EQ(restore_from_trash(moved).restored, 1u);
  EXPECT_EQ(read_file(dir / "report.txt"), "mine");
  EXPECT_EQ(read_file(home_trash() + "/files/report.txt"), "planted");
  // An entry that is no longer the one the move made refuses the restore,
  // before anything moves, and keeps its record.
  write_file(dir / "other.txt", "other");
  // The results follow the order of the paths, so again[0] is report.txt.
  const auto again = move_all({dir / "report.txt", dir / "other.txt"});
  const std::string stored = home_trash() + "/files/" + again[0].key;
  // Kept aside rather than removed, so that the new file cannot get its inode.
  std::filesystem::rename(stored, dir / "kept aside");
  write_file(stored, "swapped in");
  const auto back = restore_from_trash(again);
  ASSERT_TRUE(back.error.has_value());
  EXPECT_NE(back.error->find("report.txt"), std::string::npos) << *back.error;
  // The entry of other.txt is intact, yet it stays too: all entries are checked before the first
  // one moves.
  EXPECT_EQ(back.restored, 0u);
  EXPECT_FALSE(exists(dir / "report.txt"));
  EXPECT_FALSE(exists(dir / "other.txt"));
  EXPECT_EQ(read_file(stored), "swapped in");
  EXPECT_TRUE(exists(home_trash() + "/info/" + again[0].key + ".trashinfo"));
  // With the entry as the move left it, the same restore brings both back.
  std::filesystem::remove(stored);
  std::filesystem::rename(dir / "kept aside", stored);
  ASSERT_EQ(restore_from_trash(again).restored, 2u);
  EXPECT_EQ(read_file(dir / "report.txt"), "mine");
  EXPECT_EQ(read_file(dir / "other.txt"), "other");
}

TEST_F(RecycleBin, LongNamesAreCutWhereACharacterBegins) {
  std::string name = "ab";
  // Two bytes plus 126 times two make 254, within the 255 Linux file systems usually allow. The
  // record's name adds the ten bytes of ".trashinfo", which leaves at most 245 for the key. Each é
  // begins at an even offset, so cutting at 245 would split one.
  for (int i = 0; i < 126; ++i) name += "\xc3\xa9";  // é, 254 bytes in all
  write_file(dir / name, "long");
  const auto moved = move_all({dir / name});
  const std::string& key = moved[0].key;
  EXPECT_LT(key.size(), name.size());
  // The key is an unaltered beginning of the name.
  EXPECT_EQ(name.rfind(key, 0), 0u);
  EXPECT_EQ(to_utf8_lossy(key), key);  // valid UTF-8: nothing was replaced
  ASSERT_EQ(restore_from_trash(moved).restored, 1u);
  // The full name returns, so it cannot have been taken from the shortened key.
  EXPECT_EQ(read_file(dir / name), "long");
}

TEST_F(RecycleBin, EqualNamesGetTheirOwnEntriesAndNothingIsOverwritten) {
  write_file(dir / "one/x", "1");
  write_file(dir / "two/x", "2");
  // A stray file in files/ without an info file must not be replaced.
  write_file(home_trash() + "/files/x.2", "stray");
  move_all({dir / "one/x"});
  // The name x is taken by the first entry and x.2 by the stray file, so the second item becomes
  // x.3. Looking only at the records would have chosen x.2 and overwritten the stray.
  move_all({dir / "two/x"});
  EXPECT_EQ(read_file(home_trash() + "/files/x"), "1");
  EXPECT_EQ(read_file(home_trash() + "/files/x.2"), "stray");
  EXPECT_EQ(read_file(home_trash() + "/files/x.3"), "2");
  EXPECT_EQ(entries_from(dir.path()).size(), 2u);
}

TEST_F(RecycleBin, RestoreRefusesTwinsAndOccupiedPathsBeforeMovingAnything) {
  write_file(dir / "a", "first");
  write_file(dir / "b", "b");
  // The path a is trashed twice with different contents, which leaves three entries: two for a and
  // one for b.
  auto moved = move_all({dir / "a", dir / "b"});
  write_file(dir / "a", "second");
  const auto second = move_all({dir / "a"});
  ASSERT_EQ(entries_from(dir.path()).size(), 3u);

  // Two entries for the same path.
  auto twins = moved;
  twins.push_back(second[0]);
  // Both entries for a cannot land on one path. The whole call is refused, so b, which conflicts
  // with nothing, stays in the trash as well.
  EXPECT_TRUE(restore_from_trash(twins).error.has_value());
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_FALSE(exists(dir / "b"));

  // Something now sits where one entry would go.
  write_file(dir / "a", "new");
  // This list has no twins; the new file at a is the only obstacle. It must keep its bytes.
  EXPECT_TRUE(restore_from_trash(moved).error.has_value());
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_EQ(read_file(dir / "a"), "new");
  EXPECT_EQ(entries_from(dir.path()).size(), 3u);
}

TEST_F(RecycleBin, RestoreCreatesMissingFolders) {
  write_file(dir / "gone/sub/f", "f");
  TrashRequest r;
  // Both folders that will go missing are named below the base, and the base itself stays.
  r.place = {dir.path(), {"gone", "sub", "f"}};
  r.seen = request(dir / "gone/sub/f").seen;
  const auto moved = move_to_trash({r}).moved;
  ASSERT_EQ(moved.size(), 1u);
  // The move took only the file, so its empty folders are removed here by hand.
  std::filesystem::remove_all(dir / "gone");
  ASSERT_EQ(restore_from_trash(moved).restored, 1u);
  EXPECT_EQ(read_file(dir / "gone/sub/f"), "f");
}

TEST_F(RecycleBin, RefusesTheTrashItselfAndRoots) {
  write_file(home_trash() + "/files/keep", "k");
  EXPECT_TRUE(trash_paths({home_trash() + "/files/keep"}).error.has_value());
  EXPECT_TRUE(trash_paths({"/"}).error.has_value());
  // Built by hand to get a base that is not absolute. Like the two cases above it ends in an
  // error, not in the list of changed items.
  TrashRequest relative;
  relative.place = {"relative", {"path"}};
  EXPECT_TRUE(move_to_trash({relative}).error.has_value());
  EXPECT_EQ(read_file(home_trash() + "/files/keep"), "k");
}

TEST_F(RecycleBin, AHomeTrashThatIsALinkIsFollowed) {
  // Kept as a copy, since the variable is overwritten below.
  const std::string old_data = std::getenv("XDG_DATA_HOME");
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "data/Trash");
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  write_file(dir / "f.txt", "f");
  const auto moved = move_all({dir / "f.txt"});
  EXPECT_EQ(read_file(dir / "elsewhere/files/f.txt"), "f");
  EXPECT_TRUE(trash_paths({dir / "elsewhere/files/f.txt"}).error.has_value());  // the trash itself, by its real path
  EXPECT_EQ(restore_from_trash(moved).restored, 1u);
  EXPECT_EQ(read_file(dir / "f.txt"), "f");
  // Must happen before TearDown, which would otherwise look for the trash inside `dir` and leave
  // the shared one alone.
  setenv("XDG_DATA_HOME", old_data.c_str(), 1);
}

TEST_F(RecycleBin, OtherFileSystemUsesItsTopDirectoryTrash) {
  // /dev/shm is a file system of its own on Linux; this test writes one
  // private folder there and removes it again.
  struct stat shm {}, here {};
  // Different device numbers prove that the two folders are on different file systems; on a single
  // one the item would go to the home trash.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  const std::string topdir_trash = "/dev/shm/.Trash-" + std::to_string(getuid());
  // The user may already have a trash there. It is removed at the end only if this test brought it
  // about.
  const bool had_trash = exists(topdir_trash);
  TempDir other("/dev/shm");
  write_file(other / "big.iso", "iso");
  const auto moved = move_all({other / "big.iso"});
  EXPECT_FALSE(exists(other / "big.iso"));
  EXPECT_FALSE(exists(home_trash() + "/files/big.iso"));
  auto entries = entries_from(other.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, other / "big.iso");
  // The entry names the trash folder it lies in, which tells it apart from one in the home trash.
  EXPECT_EQ(entries[0].bin, topdir_trash);
  // Relative to the top directory, as the freedesktop.org Trash format allows.
  const std::string info = read_file(topdir_trash + "/info/" + entries[0].key + ".trashinfo");
  // "/dev/shm/" has nine characters, so cutting nine leaves the path below the top directory.
  EXPECT_NE(info.find("\nPath=" + linux_platform::percent_encode((other / "big.iso").substr(9)) + "\n"),
            std::string::npos)
      << info;
  ASSERT_EQ(restore_from_trash(moved).restored, 1u);
  EXPECT_EQ(read_file(other / "big.iso"), "iso");
  if (!had_trash) std::filesystem::remove_all(topdir_trash);
}

// Runs against the trash-cli programs to show that both sides read each other's entries. When they
// are missing the body is skipped, but the inherited TearDown still runs.
class TrashCli : public RecycleBin {
 protected:
  void SetUp() override {
    if (system("command -v trash-list >/dev/null && command -v trash-put >/dev/null && "
               "command -v trash-restore >/dev/null") != 0) {
      GTEST_SKIP() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    }
  }
};

TEST_F(TrashCli, ListsAndRestoresWhatTallyrootMoved) {
  write_file(dir / "report 2024.pdf", "pdf bytes");
  move_all({dir / "report 2024.pdf"});
  const auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 1u);

  // The program prints a space between date and time where the record has a T. That letter is at
  // index 10 of a date such as 2024-02-29T13:05:09, so one character is replaced there.
  const std::string listed = run("trash-list 2>/dev/null");
  const std::string expected_line =
      linux_platform::format_deletion_date(entries[0].deleted).replace(10, 1, " ") + " " + (dir / "report 2024.pdf");
  EXPECT_NE(listed.find(expected_line), std::string::npos) << listed;

  // trash-restore asks which entry to restore; the only one is number 0.
  run("cd " + quoted(dir.path()) + " && echo 0 | trash-restore " + quoted(dir / "report 2024.pdf") +
      " >/dev/null 2>&1");
  // Here the other program did the restoring, guided only by the record that the move wrote.
  EXPECT_EQ(read_file(dir / "report 2024.pdf"), "pdf bytes");
  EXPECT_TRUE(entries_from(dir.path()).empty());
}

TEST_F(TrashCli, ListsWhatTrashPutMoved) {
  write_file(dir / "by trash-put.txt", "x");
  // The other direction: trash-put writes the entry and the listing has to understand it. Its
  // output is ignored, and the check below shows whether the file went.
  run("trash-put " + quoted(dir / "by trash-put.txt") + " 2>&1");
  ASSERT_FALSE(exists(dir / "by trash-put.txt"));
  const auto entries = entries_from(dir.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, dir / "by trash-put.txt");
  // The key leads from the listed entry to the stored file in files/.
  EXPECT_EQ(read_file(home_trash() + "/files/" + entries[0].key), "x");
}

TEST_F(RecycleBin, ANameOfALinkedFileIsCheckedInTheScansMeasureAndByItsInode) {
  write_file(dir / "a/one.bin", std::string(10000, 'x'));
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_hard_link(dir / "a/one.bin", dir / "b/two.bin");
  struct stat st {};
  ASSERT_EQ(lstat((dir / "b/two.bin").c_str(), &st), 0);
  // A name that counted 0 in the scan still carries the file's size.
  TrashRequest r;
  r.place = {dir.path(), {"b", "two.bin"}};
  // The remembered size is the space on disk, in blocks of 512 bytes, and the `apparent` flag is
  // false to say so. The inode ties the request to this very file, whichever of its names is used.
  r.seen = {false, static_cast<std::uint64_t>(st.st_blocks) * 512, st.st_mtim.tv_sec, false,
            static_cast<std::uint64_t>(st.st_ino)};
  const std::pair<const char*, std::function<void(TrashRequest&)>> stale[] = {
      {"another inode", [](TrashRequest& q) { q.seen.inode += 1; }},
      {"the other measure", [](TrashRequest& q) { q.seen.apparent = true; }},
      {"a size of 0", [](TrashRequest& q) { q.seen.size = 0; }},
  };
  // A multiple of 512 cannot equal 10000, so the two measures differ and switching the flag must
  // cause a mismatch.
  ASSERT_NE(st.st_blocks * 512, st.st_size);
  for (const auto& [what, change] : stale) {
    // Each case spoils a fresh copy, so that the changes do not add up and `r` stays valid for the
    // real move below.
    TrashRequest q = r;
    change(q);
    const auto out = move_to_trash({q});
    EXPECT_EQ(out.changed, std::vector<std::size_t>{0}) << what;
    EXPECT_TRUE(out.moved.empty()) << what;
  }
  const auto out = move_to_trash({r});
  ASSERT_FALSE(out.error.has_value()) << *out.error;
  ASSERT_EQ(out.moved.size(), 1u);
  EXPECT_FALSE(exists(dir / "b/two.bin"));
  // Only one of the two names went to the trash; the other still reaches the same bytes.
  EXPECT_EQ(read_file(dir / "a/one.bin"), std::string(10000, 'x'));
  ASSERT_FALSE(restore_from_trash(out.moved).error.has_value());
  EXPECT_EQ(read_file(dir / "b/two.bin"), std::string(10000, 'x'));
  EXPECT_TRUE(trash_empty());
}

}  // namespace
}  // namespace tallyroot
