// Refreshes taking turns: a user's goes before a followed one, and ids sent
// with a tree that followed refreshes replaced are carried over to the newest.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/refresh_turns.hpp"

namespace tallyroot {
namespace {

using namespace std::chrono_literals;
using Kind = RefreshTurns::Kind;

TEST(RefreshTurns, AUserWaitingGoesBeforeAFollowedRefresh) {
  RefreshTurns turns;
  std::mutex mutex;
  std::vector<char> order;
  auto run = [&](Kind kind, char name) {
    RefreshTurns::Turn turn(turns, kind);
    std::lock_guard lock(mutex);
    order.push_back(name);
  };
  std::thread followed;
  std::thread user;
  {
    RefreshTurns::Turn held(turns, Kind::followed);
    followed = std::thread(run, Kind::followed, 'f');
    user = std::thread(run, Kind::user, 'u');
    for (auto end = std::chrono::steady_clock::now() + 10s; !turns.user_waiting() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(turns.user_waiting());
  }
  followed.join();
  user.join();
  EXPECT_EQ(order, (std::vector<char>{'u', 'f'}));
  EXPECT_FALSE(turns.user_waiting());
}

TEST(RefreshTurns, IdsAreCarriedOnlyAlongFollowedRefreshes) {
  RefreshTurns turns;
  // Tree 5 → 6: folder 10 refreshed, its old subtree [11, 20) is now [11, 15).
  turns.record(5, 6, Splice{10, 20, 15});
  // Tree 6 → 7: folder 2, [3, 4) now [3, 8).
  turns.record(6, 7, Splice{2, 4, 8});
  struct Case {
    NodeId id;
    std::uint64_t from, to;
    std::optional<NodeId> want;
  };
  const std::vector<Case> cases = {
      {1, 5, 7, 1},              // before both folders
      {10, 5, 7, 14},            // the first folder keeps its id, then moves with the second's growth
      {25, 5, 7, 24},            // after both
      {12, 5, 7, std::nullopt},  // below the first folder: gone
      {3, 6, 7, std::nullopt},   // below the second
      {25, 6, 7, 29},
      {25, 7, 7, 25},            // the newest tree already
      {25, 4, 7, std::nullopt},  // another tree came between
      {25, 5, 9, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(turns.carry(c.id, c.from, c.to), c.want) << c.id << " " << c.from << "→" << c.to;
}

}  // namespace
}  // namespace tallyroot
