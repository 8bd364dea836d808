// The snapshots on disk: folder names for any root, keys, keeping the newest,
// passing over damaged files, and clearing only what is ours.

#include <gtest/gtest.h>


#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <set>

#include "app/history_store.hpp"
#include "path_join.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

SnapshotHeader header(std::string root, std::uint64_t size, bool apparent = false) {
  SnapshotHeader h;
  h.root = std::move(root);
  h.size = size;
  h.files = 1;
  h.time = 1766000000 + static_cast<std::int64_t>(size);
  h.apparent = apparent;
  return h;
}

// A body with the root alone, whose figures match `h`.
SnapshotBody body(const SnapshotHeader& h) {
  return encode_folders(make_tree(DirSpec{h.root, {{"f", h.size}}, {}}));
}

std::string save(const HistoryStore& store, const SnapshotHeader& h) {
  const HistoryStore::Saved saved = store.save(h, body(h));
  EXPECT_TRUE(saved.key) << saved.error;
  return saved.key.value_or("");
}

std::vector<std::uint64_t> sizes(const std::vector<StoredSnapshot>& list) {
  std::vector<std::uint64_t> out;
  for (const auto& s : list) out.push_back(s.header.size);
  return out;
}

TEST(HistoryStore, AnyRootPathMapsToOneSafeFolderName) {
  TempDir dir;
  std::string long_path(301, 'x');
  long_path[0] = '/';
  const std::vector<std::string> roots = {"/",           "..",          ".",        "",       "/home/a b",
                                          "/home/a%20b", "/r\xff\xfe/\n", "a/../..", long_path, long_path + "y",
                                          std::string("/nul\0l", 6)};
  std::set<std::string> names;
  for (const std::string& root : roots) {
    for (bool apparent : {false, true}) {
      const std::string name = HistoryStore::folder_name(root, apparent);
      EXPECT_EQ(name, HistoryStore::folder_name(root, apparent));
      EXPECT_LE(name.size(), 200u) << name;
      EXPECT_EQ(name.find('/'), std::string::npos) << name;
      EXPECT_EQ(name.find('\0'), std::string::npos) << name;
      EXPECT_NE(name, ".");
      EXPECT_NE(name, "..");
      EXPECT_TRUE(names.insert(name).second) << "shared by two roots: " << name;
      // The name makes a folder right where it is asked for.
      const std::string made = dir / name;
      ASSERT_TRUE(std::filesystem::create_directory(to_fs_path(made))) << name;
      EXPECT_EQ(std::filesystem::path(made).parent_path(), dir.path());
    }
  }
  EXPECT_EQ(HistoryStore::folder_name("/home/ann", false), "disk-%2Fhome%2Fann");
  EXPECT_EQ(HistoryStore::folder_name("/", true), "apparent-%2F");
}

TEST(HistoryStore, KeepsTheNewestTenPerRootAndMeasure) {
  TempDir dir;
  const HistoryStore store(dir.path());
  std::vector<std::string> keys;
  for (std::uint64_t i = 1; i <= 12; ++i) keys.push_back(save(store, header("/r", i)));
  save(store, header("/r", 100, true));
  save(store, header("/other", 200));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  EXPECT_EQ(sizes(store.list("/r", false)), (std::vector<std::uint64_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(sizes(store.list("/r", true)), (std::vector<std::uint64_t>{100}));
  EXPECT_EQ(sizes(store.list("/other", false)), (std::vector<std::uint64_t>{200}));
  EXPECT_TRUE(store.list("/never", false).empty());
  EXPECT_EQ(store.list("/r", false)[0].key, keys.back());
  EXPECT_FALSE(store.load("/r", false, keys[0]).found);  // removed as the oldest
  const LoadedSnapshot loaded = store.load("/r", false, keys.back());
  ASSERT_TRUE(loaded.snapshot) << loaded.error;
  EXPECT_EQ(loaded.snapshot->header.size, 12u);
  // A snapshot of one root is not found under another, nor under the other measure.
  EXPECT_FALSE(store.load("/other", false, keys.back()).found);
  EXPECT_FALSE(store.load("/r", true, keys.back()).found);
  for (const char* bad : {"", "../x", "1234", "000000000000000a", "0000000000000001/"}) {
    EXPECT_FALSE(store.load("/r", false, bad).found) << bad;
  }
  // Nothing but the snapshots themselves is left in the folder.
  const std::string folder = dir.path() + "/history/" + HistoryStore::folder_name("/r", false);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 10);
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

std::uint64_t key_value(const std::string& key) {
  const auto value = snapshot_key_value(key);
  EXPECT_TRUE(value) << key;
  return value.value_or(0);
}

// Keys are unique in the whole store, whichever root, measure, store or
// thread saves, and each folder's keys grow with its saves.
TEST(HistoryStore, KeysAreUniqueAcrossRootsMeasuresAndStores) {
  TempDir dir;
  const HistoryStore store(dir.path());
  const HistoryStore other(dir.path());
  // Saves in quick succession leave keys ahead of the clock; here one is a
  // minute ahead. The next save of any root or measure goes above it.
  const std::string first = save(store, header("/a", 1));
  const std::string a = dir.path() + "/history/" + HistoryStore::folder_name("/a", false);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::string ahead = std::to_string(now.count() + 60'000);
  ahead.insert(0, 16 - ahead.size(), '0');
  write_file(a + "/" + ahead + ".snap", read_file(a + "/" + first + ".snap"));
  EXPECT_GT(key_value(save(other, header("/b", 2))), key_value(ahead));
  EXPECT_GT(key_value(save(store, header("/a", 3, true))), key_value(ahead));

  // Two stores' threads at once, two of them in one folder.
  std::mutex mutex;
  std::vector<std::string> keys, shared_keys;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const HistoryStore& mine = t % 2 ? other : store;
      for (std::uint64_t i = 0; i < 15; ++i) {
        const std::string key = save(mine, header(t < 2 ? "/t0" : "/t1", 100 * t + i, t == 3));
        std::lock_guard lock(mutex);
        keys.push_back(key);
        if (t < 2) shared_keys.push_back(key);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // The folder both stores saved into keeps its ten newest, newest first.
  std::sort(shared_keys.rbegin(), shared_keys.rend());
  shared_keys.resize(kKeptSnapshots);
  std::vector<std::string> listed;
  for (const StoredSnapshot& s : store.list("/t0", false)) listed.push_back(s.key);
  EXPECT_EQ(listed, shared_keys);
}

TEST(HistoryStore, DamagedSnapshotsArePassedOverWithOneLineEach) {
  TempDir dir;
  const HistoryStore store(dir.path());
  const std::string good = save(store, header("/r", 1));
  const std::string folder = dir.path() + "/history/" + HistoryStore::folder_name("/r", false);
  // The same folder as the messages show it, in the system's own separators.
  const std::string shown = joined_path(joined_path(dir.path(), "history"), HistoryStore::folder_name("/r", false));
  const std::string whole = read_file(folder + "/" + good + ".snap");
  std::string future = whole;
  future[8] = 9;
  std::string flipped = whole;
  flipped[whole.size() - 6] ^= 1;
  struct Bad {
    const char* key;
    std::string bytes;
    const char* reason;
  };
  const std::vector<Bad> bad = {
      {"0000000000000002", whole.substr(0, whole.size() - 3), "truncated body"},
      {"0000000000000003", future, "written by a newer version (format 9)"},
      {"0000000000000004", flipped, "body checksum mismatch"},
      {"0000000000000005", "", "not a snapshot file"},
  };
  for (const Bad& b : bad) write_file(folder + "/" + b.key + ".snap", b.bytes);
  write_file(folder + "/notes.txt", "mine");

  ::testing::internal::CaptureStderr();
  const auto listed = store.list("/r", false);
  const auto again = store.list("/r", false);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].key, good);
  EXPECT_EQ(again.size(), 1u);
  for (const Bad& b : bad) {
    const std::string line = "tallyroot: ignoring the snapshot " + joined_path(shown, std::string(b.key) + ".snap") + ": " + b.reason;
    const auto at = errors.find(line);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "reported twice: " << line;
    const LoadedSnapshot loaded = store.load("/r", false, b.key);
    EXPECT_TRUE(loaded.found);
    EXPECT_FALSE(loaded.snapshot);
    EXPECT_EQ(loaded.error, b.reason);
  }
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), static_cast<long>(bad.size())) << errors;
}

TEST(HistoryStore, ClearRemovesOurFilesOnlyAndCountsThem) {
  TempDir dir;
  const HistoryStore store(dir.path());
  save(store, header("/a", 1));
  save(store, header("/a", 2));
  save(store, header("/b", 3, true));
  const std::string history = dir.path() + "/history";
  const std::string a = history + "/" + HistoryStore::folder_name("/a", false);
  // A crash leaves a whole snapshot under a temporary name, or a part of one.
  const std::string whole = read_file(a + "/" + store.list("/a", false)[0].key + ".snap");
  write_file(a + "/.tmp-abcdef", whole);
  write_file(a + "/.tmp-ghijkl", whole.substr(0, 40));
  write_file(a + "/0000000000000009.snap", "not a snapshot, whatever its name");
  write_file(a + "/keep.txt", "not ours");
  write_file(history + "/someone-else/0000000000000001.snap", "not ours either");
  write_file(history + "/README", "hello");
  EXPECT_EQ(store.clear(), 3u);
  EXPECT_TRUE(store.list("/a", false).empty());
  EXPECT_TRUE(store.list("/b", true).empty());
  EXPECT_FALSE(exists(a + "/.tmp-abcdef"));
  EXPECT_EQ(read_file(a + "/.tmp-ghijkl"), whole.substr(0, 40));
  EXPECT_EQ(read_file(a + "/0000000000000009.snap"), "not a snapshot, whatever its name");
  EXPECT_EQ(read_file(a + "/keep.txt"), "not ours");
  EXPECT_EQ(read_file(history + "/someone-else/0000000000000001.snap"), "not ours either");
  EXPECT_EQ(read_file(history + "/README"), "hello");
  EXPECT_FALSE(exists(history + "/" + HistoryStore::folder_name("/b", true)));
  EXPECT_EQ(store.clear(), 0u);
  EXPECT_EQ(HistoryStore(dir / "never-made").clear(), 0u);
}

}  // namespace
}  // namespace tallyroot
