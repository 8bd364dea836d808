// Following a folder the test writes to: which folders are told of as
// changed, which are watched, and the watch limit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "app/tree_watch.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using Folders = std::set<std::string>;

// Options that follow `root` and drop what they are told.
TreeWatchOptions options_for(const std::string& root) {
  TreeWatchOptions options;
  options.root = root;
  options.on_changed = [](std::vector<std::string>) {};
  return options;
}

class TreeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"a", "b", "a/deep", "a/deep/er"}) ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    write_file(dir / "a/old.txt", "old");
  }

  void start(std::uint64_t max_watches = 0, std::shared_ptr<const Exclusions> exclusions = nullptr) {
    TreeWatchOptions options;
    options.root = dir.path();
    options.exclusions = std::move(exclusions);
    options.timing = {20ms, 50ms};
    options.max_watches = max_watches;
    options.on_changed = [this](std::vector<std::string> folders) {
      std::lock_guard lock(mutex);
      changed.insert(folders.begin(), folders.end());
      arrived.notify_all();
    };
    options.on_limit = [this](std::uint64_t limit) {
      std::lock_guard lock(mutex);
      limits.push_back(limit);
      arrived.notify_all();
    };
    std::string why;
    watch = start_tree_watch(std::move(options), why);
    ASSERT_TRUE(watch) << why;
  }

  // Waits until `count` folders are watched.
  bool watching(std::size_t count) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      if (watch->watched() == count) return true;
      std::this_thread::sleep_for(2ms);
    }
    return watch->watched() == count;
  }

  // Waits until every folder of `expected` was told of, and answers all
  // that were, then forgets them.
  Folders told(const Folders& expected) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, 10s, [&] {
      return std::includes(changed.begin(), changed.end(), expected.begin(), expected.end());
    });
    return std::exchange(changed, {});
  }

  // Rel paths of the fixture as the watch names them.
  Folders at(std::initializer_list<const char*> rel) const {
    Folders out;
    for (const char* r : rel) out.insert(*r ? dir / r : dir.path());
    return out;
  }

  TempDir dir;
  std::mutex mutex;
  std::condition_variable arrived;
  Folders changed;
  std::vector<std::uint64_t> limits;
  std::unique_ptr<TreeWatch> watch;
};

TEST_F(TreeWatchTest, FileChangesAreToldAsTheirFolder) {
  start();
  ASSERT_TRUE(watching(5));
  struct Step {
    const char* what;
    std::function<void()> act;
    Folders expected;
  };
  const std::vector<Step> steps = {
      {"create", [&] { write_file(dir / "a/deep/er/new.txt", "x"); }, at({"a/deep/er"})},
      {"grow", [&] { std::ofstream(dir / "a/old.txt", std::ios::app) << "more"; }, at({"a"})},
      {"rename within", [&] { std::rename((dir / "a/old.txt").c_str(), (dir / "a/older.txt").c_str()); }, at({"a"})},
      {"move across", [&] { std::rename((dir / "a/older.txt").c_str(), (dir / "b/moved.txt").c_str()); },
       at({"a", "b"})},
      {"remove", [&] { std::remove((dir / "b/moved.txt").c_str()); }, at({"b"})},
      {"touch", [&] { utimensat(AT_FDCWD, (dir / "a/deep").c_str(), nullptr, 0); }, at({"a"})},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(told(step.expected), step.expected) << step.what;
  }
}

TEST_F(TreeWatchTest, NewFoldersAreWatchedAndRemovedOnesLetGo) {
  start();
  ASSERT_TRUE(watching(5));
  ASSERT_EQ(mkdir((dir / "b/new").c_str(), 0755), 0);
  EXPECT_EQ(told(at({"b"})), at({"b"}));
  ASSERT_TRUE(watching(6));
  write_file(dir / "b/new/file.txt", "inside");
  EXPECT_EQ(told(at({"b/new"})), at({"b/new"}));

  // A folder with folders of its own, moved in from outside the tree, is
  // watched all the way down; moved out again, it is let go.
  TempDir outside;
  ASSERT_EQ(mkdir((outside / "in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((outside / "in/sub").c_str(), 0755), 0);
  ASSERT_EQ(std::rename((outside / "in").c_str(), (dir / "in").c_str()), 0);
  EXPECT_EQ(told(at({""})), at({""}));
  ASSERT_TRUE(watching(8));
  write_file(dir / "in/sub/x", "x");
  EXPECT_EQ(told(at({"in/sub"})), at({"in/sub"}));
  ASSERT_EQ(std::rename((dir / "in").c_str(), (outside / "back").c_str()), 0);
  ASSERT_TRUE(watching(6));
  EXPECT_EQ(told(at({""})), at({""}));
  write_file(outside / "back/sub/y", "y");

  // A renamed folder's changes carry its new name.
  ASSERT_EQ(std::rename((dir / "a/deep").c_str(), (dir / "a/shallow").c_str()), 0);
  EXPECT_EQ(told(at({"a"})), at({"a"}));
  ASSERT_TRUE(watching(6));
  write_file(dir / "a/shallow/er/z", "z");
  EXPECT_EQ(told(at({"a/shallow/er"})), at({"a/shallow/er"}));

  std::filesystem::remove_all(dir / "a");
  ASSERT_TRUE(watching(3));
  EXPECT_TRUE(told(at({""})).contains(dir.path()));
}

TEST_F(TreeWatchTest, LinksAreNotFollowed) {
  TempDir outside;
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
  start();
  ASSERT_TRUE(watching(5));
  // A link made later, and a watched folder swapped for a link, lead
  // nowhere either.
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "b/later").c_str()), 0);
  EXPECT_EQ(told(at({"b"})), at({"b"}));
  ASSERT_EQ(std::rename((dir / "a/deep").c_str(), (dir / "b/gone").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "a/deep").c_str()), 0);
  EXPECT_EQ(told(at({"a", "b"})), at({"a", "b"}));
  ASSERT_TRUE(watching(5));
  write_file(outside / "x", "x");
  write_file(dir / "b/y", "y");
  EXPECT_EQ(told(at({"b"})), at({"b"}));
}

TEST_F(TreeWatchTest, FoldersTheScanLeftOutAreNotWatched) {
  std::string error;
  auto rules = Exclusions::make({{"deep", "b/later"}, false}, error);
  ASSERT_TRUE(rules) << error;
  start(0, std::make_shared<const Exclusions>(std::move(*rules)));
  ASSERT_TRUE(watching(3));  // the root, a and b
  ASSERT_EQ(mkdir((dir / "b/later").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "b/kept").c_str(), 0755), 0);
  EXPECT_EQ(told(at({"b"})), at({"b"}));
  EXPECT_TRUE(watching(4));
}

TEST_F(TreeWatchTest, NamesThatAreNotUtf8AreToldAsTheyAre) {
  const std::string odd = dir / "caf\xe9";
  ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
  start();
  ASSERT_TRUE(watching(6));
  write_file(odd + "/x", "x");
  EXPECT_EQ(told({odd}), Folders{odd});
}

TEST_F(TreeWatchTest, TheLimitIsToldOnceAndTheWatchedFoldersGoOn) {
  start(2);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return !limits.empty(); }));
  }
  EXPECT_EQ(watch->watched(), 2u);
  ASSERT_EQ(mkdir((dir / "more").c_str(), 0755), 0);
  EXPECT_EQ(told(at({""})), at({""}));
  write_file(dir / "x", "x");
  EXPECT_EQ(told(at({""})), at({""}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(limits, std::vector<std::uint64_t>{2});
  EXPECT_EQ(watch->watched(), 2u);
}

// In a death-test child with a mount namespace of its own: b becomes a bind
// mount of a (the same file system, so only the mount table tells), and a
// tmpfs is mounted on a/deep/er. Neither is entered.
[[noreturn]] void follow_past_mount_points(const std::string& root) {
  auto fail = [](const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
  };
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("no private mount namespace");
  if (mount((root + "/a").c_str(), (root + "/b").c_str(), nullptr, MS_BIND, nullptr) != 0) fail("no bind mount");
  if (mount("tmpfs", (root + "/a/deep/er").c_str(), "tmpfs", 0, "size=64k") != 0) fail("no tmpfs");
  if (mkdir((root + "/a/deep/er/inside").c_str(), 0755) != 0) fail("no folder on the tmpfs");
  std::string why;
  auto watch = start_tree_watch(options_for(root), why);
  if (!watch) fail(why.c_str());
  while (!watch->placed()) std::this_thread::sleep_for(2ms);
  // The root, a and a/deep.
  std::fprintf(stderr, "watched %zu\n", watch->watched());
  std::_Exit(watch->watched() == 3 ? 0 : 1);
}

TEST_F(TreeWatchTest, MountPointsAreNotEntered) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(follow_past_mount_points(dir.path()), ::testing::ExitedWithCode(0), "watched 3");
}

TEST(TreeWatchStart, AMissingOrWrongRootIsRefused) {
  TempDir dir;
  write_file(dir / "file", "x");
  for (const std::string& root : {dir / "missing", dir / "file", std::string(), dir.path() + '\0' + "x"}) {
    std::string why;
    EXPECT_FALSE(start_tree_watch(options_for(root), why)) << root;
    EXPECT_FALSE(why.empty()) << root;
  }
}

}  // namespace
}  // namespace tallyroot
