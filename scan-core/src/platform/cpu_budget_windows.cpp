// The processors of the process's affinity mask.

#include <windows.h>

#include <bitset>
#include <thread>

#include "cpu_budget.hpp"

namespace tallyroot {

unsigned cpu_budget() noexcept {
  // A process that runs in more than one processor group (the default on a
  // machine with more than 64 logical processors from Windows 11 on) may use
  // all of them; its affinity mask describes one group only.
  USHORT groups[4] = {};
  USHORT group_count = 4;
  if (GetProcessGroupAffinity(GetCurrentProcess(), &group_count, groups) == FALSE || group_count > 1) {
    const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return all != 0 ? static_cast<unsigned>(all) : std::thread::hardware_concurrency();
  }
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == FALSE || process == 0) {
    return std::thread::hardware_concurrency();
  }
  return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
}

}  // namespace tallyroot
