#pragma once
// The CPU quota of this process's control group, read from files whose
// places are given, so that it can be tested on a folder of fixture files.

#include <string>
#include <string_view>

namespace tallyroot {

// Processors' worth of time per period that one quota grants: "max 100000"
// (cgroup v2 cpu.max) or a v1 quota of -1 is no quota (0); "150000 100000"
// is 2 (rounded up, at least 1). 0 for text that is not a quota.
unsigned quota_processors(std::string_view quota, std::string_view period) noexcept;

// The most restrictive quota (as quota_processors counts it) on the way from
// the process's control group up to the top of the hierarchy, with
// `proc_cgroup` the text of /proc/self/cgroup and `root` the folder the
// cgroup file systems are mounted on (/sys/fs/cgroup). cgroup v2's cpu.max
// is read, and v1's cpu.cfs_quota_us and cpu.cfs_period_us in the cpu
// controller's folder. 0 when no quota is set or none can be read.
unsigned cgroup_processors(std::string_view proc_cgroup, const std::string& root);

}  // namespace tallyroot
