#pragma once
// Refreshes of folders take turns: from reading the folder's id to putting
// the new tree in place, one runs at a time, so that none finds the tree
// changed under it by another. A user's refresh goes first: a followed one
// (follow_refresh.hpp) waits while a user's is waiting or running, and a
// user's stops a followed walk (folder_refresh.cpp). A followed refresh also
// leaves a step behind, so that an id the page sent before it had heard of
// the followed refresh can be carried over to the tree that came of it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "refresh.hpp"

namespace tallyroot {

class RefreshTurns {
 public:
  enum class Kind { user, followed };

  // Holds the turn until it goes out of scope.
  class Turn {
   public:
    Turn(RefreshTurns& turns, Kind kind) : turns_(turns) { turns_.take(kind); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { turns_.give(); }

   private:
    RefreshTurns& turns_;
  };

  // Whether a user's refresh waits for the turn now.
  bool user_waiting() const;

  // For the holder of the turn: the followed refresh from the tree `from`
  // to the tree `to` spliced as `splice`.
  void record(std::uint64_t from, std::uint64_t to, const Splice& splice);
  // For the holder of the turn: the id that `id` of the tree `from` has in
  // the tree `to`, when only followed refreshes lie between them; nullopt
  // when another tree came between or the node was below a refreshed folder.
  std::optional<NodeId> carry(NodeId id, std::uint64_t from, std::uint64_t to) const;

 private:
  void take(Kind kind);
  void give();

  struct Step {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    Splice splice;
  };
  static constexpr std::size_t kSteps = 64;

  mutable std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
  unsigned users_waiting_ = 0;
  std::deque<Step> steps_;  // the newest last
};

}  // namespace tallyroot
