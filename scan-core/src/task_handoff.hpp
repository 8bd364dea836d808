#pragma once
// ThreadSanitizer cannot see the hand-off inside the uninstrumented oneTBB:
// a task's writes and the reads of the task that waited for it look like a
// race once the writer's stack has left the sanitizer's history (the
// suppressions match on the library's frames). In such a build every task of
// a group publishes its end through an atomic that the waiter reads; in any
// other build this costs nothing.

#include <atomic>
#include <cstddef>

namespace tallyroot {

class TaskHandoff {
 public:
#if defined(__SANITIZE_THREAD__)
  void task_done() noexcept { ended_.fetch_add(1, std::memory_order_release); }
  void after_wait() const noexcept { (void)ended_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::size_t> ended_{0};
#else
  void task_done() noexcept {}
  void after_wait() const noexcept {}
#endif
};

}  // namespace tallyroot
