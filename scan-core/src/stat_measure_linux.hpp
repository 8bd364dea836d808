#pragma once
// A listed entry's size and time as the scan records them, from its stat
// record. Part of the scan core's interface: whoever checks an item on disk
// against a scanned one (the trash does) measures it with these same
// functions, so the two can never disagree about what "the same file" means.

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace tallyroot {

// Whole seconds since 1970; 0 for anything earlier.
inline std::int64_t stat_seconds(const struct timespec& ts) {
  return ts.tv_sec < 0 ? 0 : static_cast<std::int64_t>(ts.tv_sec);
}

// The apparent size (st_size), or the disk usage (st_blocks × 512).
inline std::uint64_t measured_size(const struct stat& st, bool apparent) {
  if (apparent) return st.st_size < 0 ? 0u : static_cast<std::uint64_t>(st.st_size);
  return st.st_blocks < 0 ? 0u : static_cast<std::uint64_t>(st.st_blocks) * 512;
}

}  // namespace tallyroot
