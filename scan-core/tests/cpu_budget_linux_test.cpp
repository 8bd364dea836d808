/*
 * Checks how many processors a scan may use and how that number becomes the size of its thread
 * pool. Control group limits are read from a made-up folder tree, so those cases do not depend on
 * the machine; affinity is tested on the real processors by pinning short-lived threads. The
 * thread count variable is process-wide state, so the pool tests set it through a guard object and
 * join their threads before the guard ends. A last test scans one folder tree with 1 and with 64
 * threads and compares the results.
 */
#include "cpu_budget.hpp"

#include <sched.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cpu_budget_linux.hpp"
#include "scan_fixture.hpp"
#include "scanner.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

struct QuotaCase {
  const char* what;
  const char* proc_cgroup;
  // Each pair is a relative path and the exact text written there; a missing final newline or an
  // empty text is part of the case.
  std::vector<std::pair<const char*, const char*>> files;  // below the cgroup root
  // 0 means that no usable limit was found, not a limit of zero processors.
  unsigned expected;
};

// The processors of the calling thread's affinity mask, in order.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  // Pid 0 means the calling thread, so a pinned thread sees its own mask. On failure the list
  // stays empty, which budget_on turns into -1.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

// The budget seen by a thread whose affinity is the first `count` allowed
// processors; -1 when it cannot be set.
int budget_on(std::size_t count) {
  int seen = -1;
  // The mask is changed in a thread of its own and disappears with it, leaving the test's thread
  // unpinned for later tests.
  std::thread t([&] {
    const std::vector<int> cpus = allowed_cpus();
    if (cpus.size() < count) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Takes processor numbers from the list instead of counting from 0, because a mask can have
    // gaps: with 4 and 6 allowed, a count of 2 must set 4 and 6.
    for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) return;
    seen = static_cast<int>(cpu_budget());
  });
  t.join();
  return seen;
}

struct ThreadsVariable {
  explicit ThreadsVariable(const char* value) {
    if (value) ::setenv(kThreadsVariable, value, 1);
    else ::unsetenv(kThreadsVariable);
  }
  // The variable is removed, not put back to an earlier value, so guards must follow one another
  // and not nest.
  ~ThreadsVariable() { ::unsetenv(kThreadsVariable); }
};

}  // namespace

TEST(CpuBudget, ControlGroupQuotas) {
  // Quotas are divided by their period and rounded up: 150000 over 100000 is 1.5 and gives 2,
  // 50000 gives 1. Along the group's path the strictest limit counts, so 2 at a parent beats 8 at
  // the group itself.
  const QuotaCase cases[] = {
      {"no quota", "0::/user.slice/a\n", {{"user.slice/a/cpu.max", "max 100000\n"}}, 0},
      {"one and a half", "0::/a\n", {{"a/cpu.max", "150000 100000\n"}}, 2},
      {"half", "0::/a\n", {{"a/cpu.max", "50000 100000\n"}}, 1},
      {"exactly three", "0::/a\n", {{"a/cpu.max", "300000 100000"}}, 3},
      {"a parent is stricter", "0::/a/b/c\n",
       {{"a/cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "max 100000\n"}, {"a/b/c/cpu.max", "800000 100000\n"}}, 2},
      {"the group is stricter", "0::/a/b\n", {{"a/cpu.max", "800000 100000\n"}, {"a/b/cpu.max", "100000 100000\n"}}, 1},
      {"the namespace's own root", "0::/\n", {{"cpu.max", "250000 100000\n"}}, 3},
      {"groups missing below the root", "0::/docker/abc\n", {{"cpu.max", "400000 100000\n"}}, 4},
      {"outside the namespace: only the root", "0::/../elsewhere\n",
       {{"cpu.max", "300000 100000\n"}, {"../elsewhere/cpu.max", "100000 100000\n"}}, 3},
      {"no file", "0::/a\n", {}, 0},
      {"v1 cpu,cpuacct", "12:memory:/x\n4:cpu,cpuacct:/docker/x\n",
       {{"cpu,cpuacct/docker/x/cpu.cfs_quota_us", "200000\n"}, {"cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1 through the cpu link", "4:cpuacct,cpu:/x\n",
       {{"cpu/x/cpu.cfs_quota_us", "50000\n"}, {"cpu/x/cpu.cfs_period_us", "100000\n"}}, 1},
      {"v1 no quota", "4:cpu,cpuacct:/\n",
       {{"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}}, 0},
      {"v1 and v2 together: the lower", "4:cpu:/x\n0::/y\n",
       {{"cpu/x/cpu.cfs_quota_us", "300000\n"}, {"cpu/x/cpu.cfs_period_us", "100000\n"}, {"y/cpu.max", "500000 100000\n"}},
       3},
      {"a controller named like cpu is not cpu", "4:cpuset:/x\n",
       {{"cpuset/x/cpu.cfs_quota_us", "100000\n"}, {"cpuset/x/cpu.cfs_period_us", "100000\n"}}, 0},
      {"garbage quota", "0::/a\n", {{"a/cpu.max", "lots 100000\n"}}, 0},
      {"one number", "0::/a\n", {{"a/cpu.max", "100000\n"}}, 0},
      {"negative", "0::/a\n", {{"a/cpu.max", "-5 100000\n"}}, 0},
      {"zero period", "0::/a\n", {{"a/cpu.max", "100000 0\n"}}, 0},
      {"zero quota", "0::/a\n", {{"a/cpu.max", "0 100000\n"}}, 0},
      {"huge quota", "0::/a\n", {{"a/cpu.max", "999999999999999999 1\n"}}, 1u << 20},
      {"empty file", "0::/a\n", {{"a/cpu.max", ""}}, 0},
      {"garbage /proc/self/cgroup", "no colons\n::\n0:\n0::relative\n", {{"cpu.max", "100000 100000\n"}}, 1},
      {"empty /proc/self/cgroup", "", {{"cpu.max", "100000 100000\n"}}, 0},
  };
  for (const QuotaCase& c : cases) {
    TempDir tmp;
    // The root lies one level below the temporary folder, so "../elsewhere" lands beside it and is
    // still cleaned up. That file allows 1 processor and the root 3; expecting 3 shows that the
    // path is not followed out of the root.
    const fs::path root = tmp.path / "cgroup";
    fs::create_directories(root);
    for (const auto& [name, text] : c.files) {
      const fs::path file = root / name;
      fs::create_directories(file.parent_path());
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // cgroup_processors reads it.
      std::ofstream(file) << text;
    }
    EXPECT_EQ(cgroup_processors(c.proc_cgroup, root.string()), c.expected) << c.what;
  }
}

TEST(CpuBudget, FollowsTheAffinityMask) {
  const std::size_t allowed = allowed_cpus().size();
  ASSERT_GT(allowed, 0u);
  EXPECT_GE(cpu_budget(), 1u);
  EXPECT_LE(cpu_budget(), allowed);
  // Exact even under a CPU quota, since a quota below one processor still rounds up to 1.
  EXPECT_EQ(budget_on(1), 1);
  if (allowed < 2) GTEST_SKIP() << "one processor only: the two-processor mask cannot be set";
  const int two = budget_on(2);
  // A CPU quota of this process's group may lower it to 1.
  EXPECT_TRUE(two == 2 || two == 1) << two;
}

TEST(CpuBudget, ThreadCountsAskedFor) {
  // Leading zeros stay decimal, so "0012" is 12, and 1024 is the highest count accepted.
  // "4294967300" is 2^32 + 4 and would pass as 4 if it wrapped in 32 bits.
  const std::pair<const char*, unsigned> cases[] = {
      {"1", 1}, {"4", 4}, {"0012", 12}, {"1024", 1024}, {"0", 0},  {"1025", 0}, {"", 0},     {"-1", 0},
      {"+3", 0}, {" 4", 0}, {"4 ", 0},   {"4x", 0},     {"abc", 0}, {"99999", 0}, {"4294967300", 0}};
  for (auto [text, n] : cases) EXPECT_EQ(parse_thread_count(text).value_or(0), n) << '"' << text << '"';
}

TEST(CpuBudget, ScanPoolSize) {
  ScanState asked;
  asked.threads = 7;
  const unsigned budget_pool = pool_threads(cpu_budget());
  {
    // A null value clears the variable, so a setting inherited from the caller's environment
    // cannot decide the result.
    ThreadsVariable none(nullptr);
    EXPECT_EQ(scan_threads(asked), 7u);
    EXPECT_EQ(scan_threads(ScanState{}), budget_pool);
  }
  {
    ThreadsVariable set("12");
    EXPECT_EQ(scan_threads(ScanState{}), 12u);
    EXPECT_EQ(scan_threads(asked), 7u);  // the caller's choice wins
  }
  // Zero, text and a number above 1024 are each reported as bad, and the scan then falls back to
  // the budget.
  for (const char* bad : {"0", "abc", "2000"}) {
    ThreadsVariable set(bad);
    bool is_bad = false;
    EXPECT_FALSE(threads_from_environment(is_bad)) << bad;
    EXPECT_TRUE(is_bad) << bad;
    EXPECT_EQ(scan_threads(ScanState{}), budget_pool) << bad;
  }
  // A pinned thread's scan sizes its pool from its one processor.
  ThreadsVariable none(nullptr);
  unsigned pinned = 0;
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(allowed_cpus().front(), &set);
    if (::sched_setaffinity(0, sizeof set, &set) == 0) pinned = scan_threads(ScanState{});
  });
  t.join();
  EXPECT_EQ(pinned, pool_threads(1));
}

TEST(CpuBudget, ScansAlikeWithOneThreadOrMany) {
  TempDir tmp;
  for (int d = 0; d < 6; ++d) {
    fs::path dir = tmp.path;
    // The chains share their upper folders: d0 receives f0 to f5, while d5 receives only f5. That
    // makes six folders and 21 files, 28 nodes with the root.
    for (int level = 0; level <= d; ++level) {
      dir /= "d" + std::to_string(level);
      fs::create_directories(dir);
      write_file(dir / ("f" + std::to_string(d)), 10u * static_cast<unsigned>(d + 1));
    }
  }
  std::uint64_t sizes[2] = {}, counts[2] = {};
  const unsigned threads[2] = {1, 64};
  for (int i = 0; i < 2; ++i) {
    ScanState s;
    s.threads = threads[i];
    ScanOutcome out = scan(tmp.path, s);
    // Must stop the test on failure, because the tree is dereferenced next.
    ASSERT_EQ(out.status, ScanStatus::finished) << threads[i];
    sizes[i] = out.tree->node(0).size;
    counts[i] = out.tree->size();
  }
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(counts[0], 1u + 6u + 21u);  // the root, six folders, 1+2+...+6 files
}
