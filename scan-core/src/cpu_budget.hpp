#pragma once
// How many processors a scan may count on, and the pool size a user asks for
// instead. A machine's processor count overstates what a process gets under
// an affinity mask (taskset, start /affinity) or a container's CPU quota.

#include <optional>
#include <string_view>

namespace tallyroot {

// The logical processors this process may run on: the processors of its
// affinity mask, lowered to a control group's CPU quota where one is set
// (rounded up). 0 when the system does not say.
unsigned cpu_budget() noexcept;

// A pool size asked for by the user, in the environment or on the command
// line, holds this many threads at most.
inline constexpr unsigned kMaxPoolThreads = 1024;
inline constexpr const char* kThreadsVariable = "TALLYROOT_THREADS";

// A whole number of threads from 1 to kMaxPoolThreads, in decimal digits
// alone; nothing for any other text.
std::optional<unsigned> parse_thread_count(std::string_view text) noexcept;

// The pool size set in TALLYROOT_THREADS: nothing when it is not set (or
// empty); `bad` is set when it is set to something parse_thread_count refuses.
std::optional<unsigned> threads_from_environment(bool& bad) noexcept;

}  // namespace tallyroot
