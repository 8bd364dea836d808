#pragma once
// Sums of sizes that stop at the largest unsigned 64-bit value instead of
// wrapping. A sum at that ceiling stands for "this much or more": sparse
// files and file systems such as tmpfs let a few files add up past 2^64.

#include <atomic>
#include <cstdint>
#include <limits>

namespace tallyroot {

inline constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// For the few sums that must be exact past the ceiling; g++ and MinGW both
// have the type.
__extension__ typedef unsigned __int128 WideSize;

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kSaturated - b ? kSaturated : a + b;
}

constexpr bool saturated(std::uint64_t sum) noexcept { return sum == kSaturated; }

constexpr std::uint64_t capped(WideSize sum) noexcept {
  return sum > kSaturated ? kSaturated : static_cast<std::uint64_t>(sum);
}

// For counters that several threads add to, such as a walk's running
// total. An add that carries past the ceiling puts the counter back on it;
// a reader in between may see the carried value once.
inline void saturating_add(std::atomic<std::uint64_t>& sum, std::uint64_t by) noexcept {
  const std::uint64_t before = sum.fetch_add(by, std::memory_order_relaxed);
  if (before > kSaturated - by) sum.store(kSaturated, std::memory_order_relaxed);
}

}  // namespace tallyroot
