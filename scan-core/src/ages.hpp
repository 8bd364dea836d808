#pragma once
// The bytes and files below a node by the age of their last modification,
// in five bands relative to a given moment `now` (all in UTC):
//   this month   modified at or after the first of now's month, 00:00
//   this year    from January 1 of now's year up to this month
//   1-2 years    from the same moment two years before now up to this year
//   2-5 years    from five years before now up to two years before
//   older        before that
// "n years before now" is now's date with the year n lower (February 29
// becomes February 28) at now's time of day. Times in the future count as
// this month. Under the active filter only matching files count.

#include <array>
#include <cstdint>
#include <optional>

#include "tree.hpp"

namespace tallyroot {

inline constexpr std::size_t kAgeBands = 5;

struct AgeBand {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// The lower bounds of the first four bands, newest first.
std::array<std::int64_t, kAgeBands - 1> age_bounds(std::int64_t now) noexcept;

// Null when `id` names no attached node.
std::optional<std::array<AgeBand, kAgeBands>> age_bands(const Tree& tree, NodeId id, std::int64_t now);

}  // namespace tallyroot
