/*
 * Hands out a single turn through a busy flag and a count of waiting users, and carries old ids
 * along a queue of recorded steps, all under one mutex.
 */
#include "app/refresh_turns.hpp"

namespace tallyroot {

void RefreshTurns::take(Kind kind) {
  std::unique_lock lock(mutex_);
  if (kind == Kind::user) {
    ++users_waiting_;
    free_.wait(lock, [&] { return !busy_; });
    --users_waiting_;
  } else {
    free_.wait(lock, [&] { return !busy_ && users_waiting_ == 0; });
  }
  busy_ = true;
}

void RefreshTurns::give() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  // Wakes all waiters: a single wake could reach a followed refresh, which goes back to sleep
  // while a user waits.
  free_.notify_all();
}

bool RefreshTurns::user_waiting() const {
  std::lock_guard lock(mutex_);
  return users_waiting_ > 0;
}

void RefreshTurns::record(std::uint64_t from, std::uint64_t to, const Splice& splice) {
  std::lock_guard lock(mutex_);
  steps_.push_back({from, to, splice});
  if (steps_.size() > kSteps) steps_.pop_front();
}

// With steps 5 to 6 and 6 to 7 recorded, an id of tree 5 passes both splices to reach tree 7; a
// step already dropped from the queue gives nullopt.
std::optional<NodeId> RefreshTurns::carry(NodeId id, std::uint64_t from, std::uint64_t to) const {
  std::lock_guard lock(mutex_);
  auto step = steps_.begin();
  while (from != to) {
    while (step != steps_.end() && step->from != from) ++step;
    if (step == steps_.end()) return std::nullopt;
    id = step->splice.moved(id);
    if (id == kNoNode) return std::nullopt;
    from = step->to;
  }
  return id;
}

}  // namespace tallyroot
