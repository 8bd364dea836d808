#pragma once
// What the process holds right now: the heap's bytes in use (glibc's
// mallinfo2, every arena and the separately mapped blocks), the walk records'
// own blocks, and the resident set; and the resident peak, which can be reset.

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "record_memory.hpp"
#include "timing.hpp"

namespace tallyroot::bench {

struct MemoryNow {
  std::size_t heap = 0;     // in use: arena chunks plus mapped chunks
  std::size_t records = 0;  // record_memory's blocks
  std::size_t rss = 0;
};

inline std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

inline MemoryNow memory_now() {
  const struct mallinfo2 m = ::mallinfo2();
  return {m.uordblks + m.hblkhd, record_memory::held_bytes(), resident_bytes()};
}

// VmHWM, the most the process has had resident since it started or since
// the last reset_peak().
inline std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

// The resident set now and its peak so far, in MiB: the two columns the
// benches that repeat one piece of work print after each round.
struct ResidentMib {
  double now = 0;
  double peak = 0;
};

inline ResidentMib resident_mib() { return {mib(resident_bytes()), mib(peak_resident_bytes())}; }

// False where the kernel does not let the peak be reset.
inline bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace tallyroot::bench
