// The Recycle Bin through the shell, on a real drive. Under Wine its entries
// live in the freedesktop.org Trash of $XDG_DATA_HOME, which the test
// environment points at a folder of the build tree.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "wide_windows.hpp"
#include "app/recycle_bin.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using testing_support::exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using windows_platform::long_path;

// Sends real files through the Windows Recycle Bin and back, and compares names and bytes before
// and after. Each test describes its items with request(), which records size and time as they are
// at that moment, passes them to move_to_trash, and hands the returned items to
// restore_from_trash. The keys in those items tie a move to its entry in a later listing. The bin
// is not emptied between tests, so they look entries up by key or compare counts before and after.
// modified_of answers -1 when a path has no readable attributes.
std::int64_t modified_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return windows_platform::file_time_seconds((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                             data.ftLastWriteTime.dwLowDateTime);
}

// A request for the item `names` below `root`, as the scan saw it now.
TrashRequest request(const std::string& root, std::vector<std::string> names) {
  // The path has to be built before names is moved into the request below.
  std::string path = root;
  for (const std::string& n : names) path += "\\" + n;
  TrashRequest r;
  r.place = {root, std::move(names)};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data)) << path;
  r.seen.folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  // For a folder, size, time and the apparent flag keep their defaults; just the folder bit is
  // recorded.
  if (!r.seen.folder) {
    // The size arrives as two 32-bit halves. The cast comes before the shift, since shifting a
    // 32-bit value by 32 is undefined; high 1 and low 5 give 4294967301.
    r.seen.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    r.seen.modified = modified_of(path);
    r.seen.apparent = true;
  }
  return r;
}

// Every file below `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(to_fs_path(folder))) {
    const std::string rel = from_fs_path(fs::relative(e.path(), to_fs_path(folder)));
    // Folders get a marker in place of bytes, so an empty folder that is lost or added also makes
    // two snapshots differ.
    out[rel] = e.is_regular_file() ? read_file(from_fs_path(e.path())) : std::string("<folder>");
  }
  return out;
}

// Returns a pointer into the listing, or null when the key is absent. The listing must outlive the
// pointer; with a temporary, the result can just be compared with null in the same expression.
const TrashEntry* listed(const TrashListing& listing, const std::string& key) {
  for (const TrashEntry& e : listing.entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

class RecycleBinWindows : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(RecycleBinWindows, FilesAndAFolderGoAndComeBackByteForByte) {
  // The explicit length keeps the leading zero byte, where a plain C string would end. The literal
  // has 13 characters, so 14 takes in its closing zero as well.
  write_file(dir / "a.bin", std::string("\0\1\2 binary\r\n\xFF", 14));
  write_file(dir / "box\\b.txt", "inner");
  write_file(dir / "box\\deep\\c.txt", "deeper");
  const auto before = contents(dir.path());

  // The two clock readings enclose the move. The checks on the deletion time allow one more second
  // on each side for rounding.
  const std::int64_t start = std::time(nullptr);
  const MoveOutcome moved = move_to_trash({request(dir.path(), {"a.bin"}), request(dir.path(), {"box"})});
  const std::int64_t end = std::time(nullptr);
  ASSERT_FALSE(moved.error) << *moved.error;
  ASSERT_EQ(moved.moved.size(), 2u);
  EXPECT_TRUE(moved.changed.empty());
  EXPECT_FALSE(exists(dir / "a.bin"));
  EXPECT_FALSE(exists(dir / "box"));

  const TrashListing listing = list_trash();
  ASSERT_FALSE(listing.error) << *listing.error;
  for (const TrashedItem& item : moved.moved) {
    const TrashEntry* entry = listed(listing, item.key);
    ASSERT_NE(entry, nullptr) << item.path;
    EXPECT_EQ(entry->path, item.path);
    EXPECT_GE(entry->deleted, start - 1);
    EXPECT_LE(entry->deleted, end + 1);
  }
  // Results follow the order of the requests, so the first item is a.bin.
  EXPECT_TRUE(moved.moved[0].path.ends_with("\\a.bin")) << moved.moved[0].path;

  const RestoreOutcome restored = restore_from_trash(moved.moved);
  ASSERT_FALSE(restored.error) << *restored.error;
  EXPECT_EQ(restored.restored, 2u);
  // Comparing the whole maps also catches extra files, not just missing or altered ones.
  EXPECT_EQ(contents(dir.path()), before);
  EXPECT_EQ(listed(list_trash(), moved.moved[0].key), nullptr);
  // Entries that are gone are passed over.
  EXPECT_EQ(restore_from_trash(moved.moved).restored, 0u);
}

TEST_F(RecycleBinWindows, AnItemThatChangedSinceTheScanIsPassedOver) {
  write_file(dir / "kept.txt", "before");
  // Taken before the rewrite, so it describes 6 bytes while the file will hold 17. The sizes
  // differ even if both writes get the same timestamp.
  TrashRequest seen = request(dir.path(), {"kept.txt"});
  write_file(dir / "kept.txt", "after, and longer");
  // request() expects the item to exist, so it is built for a real file and then pointed at a name
  // that does not.
  TrashRequest gone = request(dir.path(), {"kept.txt"});
  gone.place.names = {"missing.txt"};
  const MoveOutcome moved = move_to_trash({seen, gone});
  ASSERT_FALSE(moved.error) << *moved.error;
  EXPECT_TRUE(moved.moved.empty());
  // Changed items are reported by their index in the request list, and they are not an error.
  EXPECT_EQ(moved.changed, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(read_file(dir / "kept.txt"), "after, and longer");
}

TEST_F(RecycleBinWindows, OneItemThatCannotGoLeavesEveryItemInPlace) {
  // The bin keeps a record named after the item; a name of 250 units leaves
  // no room for it, so this item cannot be moved.
  const std::string long_name(250, 'n');
  write_file(dir / "first.txt", "first");
  write_file(dir / long_name, "second");
  const auto before = contents(dir.path());
  // The bin can hold entries from other tests, so its size is compared with this count and not
  // with zero.
  const TrashListing listing_before = list_trash();
  const MoveOutcome moved = move_to_trash({request(dir.path(), {"first.txt"}), request(dir.path(), {long_name})});
  // Where the bin does accept the name, the items are restored before skipping so that none stay
  // behind in it.
  if (!moved.error) {
    restore_from_trash(moved.moved);
    GTEST_SKIP() << "this Recycle Bin takes a name of 250 units";
  }
  EXPECT_TRUE(moved.moved.empty());
  // first.txt could be moved by itself, so finding it in place shows that the failure of one item
  // holds for the whole call.
  EXPECT_EQ(contents(dir.path()), before);
  EXPECT_EQ(list_trash().entries.size(), listing_before.entries.size());
}

TEST_F(RecycleBinWindows, RestoreRefusesAnOccupiedPlaceAndMovesNothing) {
  write_file(dir / "x.txt", "old");
  write_file(dir / "y.txt", "other");
  const MoveOutcome moved = move_to_trash({request(dir.path(), {"x.txt"}), request(dir.path(), {"y.txt"})});
  ASSERT_FALSE(moved.error) << *moved.error;
  // Occupies the place of the second item; the place of the first stays free.
  write_file(dir / "y.txt", "new");
  const RestoreOutcome refused = restore_from_trash(moved.moved);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.restored, 0u);
  // x.txt comes first and nothing blocks it, yet it must not appear: places are checked before
  // anything moves.
  EXPECT_FALSE(exists(dir / "x.txt"));
  EXPECT_EQ(read_file(dir / "y.txt"), "new");
  const TrashListing listing = list_trash();
  EXPECT_NE(listed(listing, moved.moved[0].key), nullptr);
  EXPECT_NE(listed(listing, moved.moved[1].key), nullptr);

  // With the occupant gone, the same items restore in full, so the refusal has used up nothing.
  ASSERT_TRUE(DeleteFileW(long_path(dir / "y.txt").c_str()));
  const RestoreOutcome restored = restore_from_trash(moved.moved);
  ASSERT_FALSE(restored.error) << *restored.error;
  EXPECT_EQ(read_file(dir / "x.txt"), "old");
  EXPECT_EQ(read_file(dir / "y.txt"), "other");
}

TEST_F(RecycleBinWindows, AFailedRestoreLeavesNoFolderItMade) {
  // "gone" is removed after the move, so the restore has to make it again;
  // "x" becomes a file, so nothing can come back below it.
  write_file(dir / "gone\\sub\\a.txt", "a");
  write_file(dir / "x\\b.txt", "b");
  const MoveOutcome moved =
      move_to_trash({request(dir.path(), {"gone", "sub", "a.txt"}), request(dir.path(), {"x", "b.txt"})});
  ASSERT_FALSE(moved.error) << *moved.error;
  // RemoveDirectoryW removes only empty folders, so the inner one goes first. That it succeeds
  // also shows the move left no file behind.
  ASSERT_TRUE(RemoveDirectoryW(long_path(dir / "gone\\sub").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(long_path(dir / "gone").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(long_path(dir / "x").c_str()));
  write_file(dir / "x", "a file where a folder was");

  const RestoreOutcome failed = restore_from_trash(moved.moved);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.restored, 0u);
  // The folders for a.txt may have been made before b.txt failed. They have to be gone again, and
  // a.txt back in the bin.
  EXPECT_FALSE(exists(dir / "gone")) << *failed.error;
  EXPECT_EQ(read_file(dir / "x"), "a file where a folder was");
  const TrashListing listing = list_trash();
  EXPECT_NE(listed(listing, moved.moved[0].key), nullptr);
  EXPECT_NE(listed(listing, moved.moved[1].key), nullptr);
}

TEST_F(RecycleBinWindows, TwinsFromOnePathKeepTheirOwnEntries) {
  write_file(dir / "t.txt", "first");
  const MoveOutcome first = move_to_trash({request(dir.path(), {"t.txt"})});
  ASSERT_FALSE(first.error) << *first.error;
  write_file(dir / "t.txt", "second");
  const MoveOutcome second = move_to_trash({request(dir.path(), {"t.txt"})});
  ASSERT_FALSE(second.error) << *second.error;
  ASSERT_EQ(second.moved.size(), 1u);
  // Both entries have the same original path, so the key is what tells them apart.
  EXPECT_NE(first.moved[0].key, second.moved[0].key);

  // Both at once would land on one place: refused before anything moves.
  std::vector<TrashedItem> both = {first.moved[0], second.moved[0]};
  EXPECT_TRUE(restore_from_trash(both).error);
  EXPECT_FALSE(exists(dir / "t.txt"));

  // Restoring by key must bring back the newer bytes and leave the older entry alone.
  ASSERT_FALSE(restore_from_trash(second.moved).error);
  EXPECT_EQ(read_file(dir / "t.txt"), "second");
  EXPECT_NE(listed(list_trash(), first.moved[0].key), nullptr);
  // The place has to be free again, or the older twin would be refused as well.
  ASSERT_TRUE(DeleteFileW(long_path(dir / "t.txt").c_str()));
  ASSERT_FALSE(restore_from_trash(first.moved).error);
  EXPECT_EQ(read_file(dir / "t.txt"), "first");
}

TEST_F(RecycleBinWindows, NamesBeyondMaxPathAndUnpairedSurrogatesComeBack) {
  std::vector<std::string> names;
  std::string folder = dir.path();
  // Each name is 47 characters, 48 with its backslash, so six levels add 288 and pass MAX_PATH,
  // which is 260, whatever the length of the temporary folder.
  for (int level = 0; level < 6; ++level) {
    names.push_back("level-" + std::to_string(level) + std::string(40, 'x'));
    folder += "\\" + names.back();
    ASSERT_TRUE(CreateDirectoryW(long_path(folder).c_str(), nullptr));
  }
  ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
  write_file(folder + "\\far.txt", "far away");
  std::vector<std::string> distant = names;
  distant.push_back("far.txt");

  const std::wstring lone = L"lone\xD800.txt";  // not valid UTF-16
  const std::string lone_name = windows_platform::narrow(lone);
  std::vector<TrashRequest> requests = {request(dir.path(), distant)};
  // Created directly through the wide API. The request is added only if the file system accepts
  // the name.
  HANDLE h = CreateFileW(long_path(dir / lone_name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, "odd", 3, &written, nullptr);
    CloseHandle(h);
    requests.push_back(request(dir.path(), {lone_name}));
  } else {
    // Wine keeps names as UTF-8 on its Linux side, which has no such name.
    std::printf("note: this system takes no name with an unpaired surrogate\n");
  }

  for (const TrashRequest& r : requests) {
    const std::string path = r.place.root + "\\" + [&] {
      std::string rest;
      for (const std::string& n : r.place.names) rest += (rest.empty() ? "" : "\\") + n;
      return rest;
    }();
    // Each item moves in a call of its own, so a refusal of the long path does not hold back the
    // odd name.
    const MoveOutcome moved = move_to_trash({r});
    // The exception covers just the long path, and just when the item is still there. Any other
    // error fails the test below.
    if (moved.error && r.place.names.size() > 1 && exists(path)) {
      // Wine's shell has only the older file operation, limited to MAX_PATH:
      // the move is refused whole and the item stays.
      std::printf("note: %s\n", moved.error->c_str());
      EXPECT_EQ(read_file(path), "far away");
      continue;
    }
    ASSERT_FALSE(moved.error) << *moved.error;
    ASSERT_EQ(moved.moved.size(), 1u);
    EXPECT_FALSE(exists(path));
    // Moving far.txt must leave the top folder of its path standing. A request with a single name
    // has no parent folder to check, so the second condition lets it pass.
    EXPECT_TRUE(place_exists(ItemPlace{r.place.root, {r.place.names.front()}}) || r.place.names.size() == 1);
    const RestoreOutcome restored = restore_from_trash(moved.moved);
    ASSERT_FALSE(restored.error) << *restored.error;
    EXPECT_TRUE(place_exists(r.place));
    EXPECT_EQ(read_file(path), r.place.names.size() == 1 ? "odd" : "far away");
  }
}

}  // namespace
}  // namespace tallyroot
