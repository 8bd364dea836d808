/*
 * Parses a thread count from text and applies the same parser to an environment variable, keeping
 * unset apart from refused.
 */
#include "cpu_budget.hpp"

#include <cstdlib>

namespace tallyroot {

std::optional<unsigned> parse_thread_count(std::string_view text) noexcept {
  // At most four digits means at most 9999, so value cannot overflow; "0008" gives 8, "00008" is
  // refused.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxPoolThreads) return std::nullopt;
  return value;
}

std::optional<unsigned> threads_from_environment(bool& bad) noexcept {
  bad = false;
  const char* text = std::getenv(kThreadsVariable);
  if (text == nullptr || *text == 0) return std::nullopt;
  std::optional<unsigned> n = parse_thread_count(text);
  // Unset or empty text returned earlier with bad still false.
  bad = !n;
  return n;
}

}  // namespace tallyroot
