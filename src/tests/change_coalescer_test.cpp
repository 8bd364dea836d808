// The coalescer on a clock the test moves by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/change_coalescer.hpp"

namespace tallyroot {
namespace {

using namespace std::chrono_literals;
using Batches = std::vector<std::vector<std::string>>;

class Coalescer : public ::testing::Test {
 protected:
  // Moves the clock to `at` in steps of 10 ms, releasing whatever is due on
  // the way, as the watcher's loop does.
  void run_until(std::chrono::milliseconds at) {
    while (now < start + at) {
      now += 10ms;
      if (auto due = coalescer.next_due(); due && *due <= now) coalescer.release(now);
    }
  }
  void change(const std::string& folder) { coalescer.changed(folder, now); }

  const ChangeCoalescer::Clock::time_point start{};
  ChangeCoalescer::Clock::time_point now = start;
  Batches batches;
  std::vector<std::chrono::milliseconds> times;  // of each batch, since the start
  ChangeCoalescer coalescer{"/r", CoalescerTiming{200ms, 500ms}, [this](std::vector<std::string> folders) {
                              batches.push_back(std::move(folders));
                              times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
                            }};
};

TEST_F(Coalescer, ABurstIsOneBatchAfterTheQuietDelay) {
  for (int i = 0; i < 100; ++i) {
    change(i % 2 ? "/r/a" : "/r/b");
    now += 1ms;
  }
  EXPECT_EQ(coalescer.next_due(), start + 200ms);
  run_until(2s);
  EXPECT_EQ(batches, (Batches{{"/r/a", "/r/b"}}));
  EXPECT_EQ(times, (std::vector{200ms}));
  EXPECT_FALSE(coalescer.next_due());
}

TEST_F(Coalescer, ContinuousChangeIsReleasedAtMostOncePerInterval) {
  // 1,000 changes a second to one folder for 3 seconds.
  for (int i = 0; i < 3000; ++i) {
    change("/r/busy");
    now += 1ms;
    if (auto due = coalescer.next_due(); due && *due <= now) coalescer.release(now);
  }
  run_until(5s);
  // At 200 ms, then every 500 ms; the last one after the writes stopped
  // holds their end.
  EXPECT_EQ(times, (std::vector{200ms, 700ms, 1200ms, 1700ms, 2200ms, 2700ms, 3200ms}));
  for (const auto& batch : batches) EXPECT_EQ(batch, std::vector<std::string>{"/r/busy"});
}

TEST_F(Coalescer, AFolderHeldBackByItsIntervalIsNotReleasedEarlyWithOthers) {
  change("/r/busy");
  run_until(200ms);  // released
  change("/r/busy");  // not before 700 ms
  run_until(650ms);
  change("/r/other");  // due at 850 ms: too far to go along at 700 ms
  run_until(1s);
  EXPECT_EQ(batches, (Batches{{"/r/busy"}, {"/r/busy"}, {"/r/other"}}));
  EXPECT_EQ(times, (std::vector{200ms, 700ms, 850ms}));
}

TEST_F(Coalescer, AFolderChangedOnceAfterAQuietSpellIsNotHeldBack) {
  change("/r/a");
  run_until(300ms);
  // Long after its last release, a change waits only the quiet delay.
  run_until(2s);
  change("/r/a");
  run_until(3s);
  EXPECT_EQ(times, (std::vector{200ms, 2200ms}));
}

TEST_F(Coalescer, AnAncestorCoversItsDescendants) {
  change("/r/a/b/c");
  now += 50ms;
  change("/r/a/x");
  change("/r/ab");   // a sibling whose name starts the same is not below /r/a
  now += 50ms;
  change("/r/a");    // takes over both waiting descendants, and their time
  change("/r/a/b");  // covered
  now += 50ms;
  change("/r/a/new/deep");  // covered
  run_until(2s);
  // The sibling, due 50 ms later, goes along.
  EXPECT_EQ(batches, (Batches{{"/r/a", "/r/ab"}}));
  EXPECT_EQ(times, (std::vector{200ms}));
}

TEST_F(Coalescer, AnOverflowRefreshesTheRootAlone) {
  change("/r/a");
  change("/r/b/c");
  coalescer.overflowed(now);
  change("/r/d");
  EXPECT_EQ(coalescer.waiting(), 1u);
  run_until(1s);
  EXPECT_EQ(batches, (Batches{{"/r"}}));
}

TEST_F(Coalescer, FoldersOutsideTheRootAreIgnored) {
  change("/other");
  change("/rr/x");
  change("/");
  EXPECT_FALSE(coalescer.next_due());
  run_until(1s);
  EXPECT_TRUE(batches.empty());
}

TEST(CoalescerRoot, TheFileSystemRootHoldsEverything) {
  std::vector<std::string> got;
  ChangeCoalescer c("/", {}, [&](std::vector<std::string> folders) { got = std::move(folders); });
  const auto t = ChangeCoalescer::Clock::time_point{};
  c.changed("/a/b", t);
  c.changed("/a", t);
  c.changed("/", t);
  c.changed("/z", t);
  c.release(t + 1s);
  EXPECT_EQ(got, std::vector<std::string>{"/"});
}

TEST(PathWithin, SeparatorsDecide) {
  EXPECT_TRUE(path_within("/r", "/r"));
  EXPECT_TRUE(path_within("/r/a", "/r"));
  EXPECT_TRUE(path_within("/a", "/"));
  EXPECT_FALSE(path_within("/rr", "/r"));
  EXPECT_FALSE(path_within("/r", "/r/a"));
}

}  // namespace
}  // namespace tallyroot
