// A scan's total against GNU du's, to the byte, in both measures: disk usage
// against `du -s -B1 -x` and the apparent size against `du -sb -x`, on a
// fixture with hard links, a sparse file, symbolic links (a dangling one and
// one long enough to take a block, which also has a second name), empty and
// deeply nested folders, a folder too big for one read and one that cannot
// be read; on the same with exclusions; and on /usr.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exclusions.hpp"
#include "scan_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

// When started with TALLYROOT_CHILD_DU_SCAN (a folder) set, this binary scans
// it in the measure TALLYROOT_CHILD_DU_APPARENT names ("1": apparent size),
// leaving out the names of TALLYROOT_CHILD_DU_EXCLUDE (':'-separated) if set,
// prints the total and exits: the parent runs it as another user.
const bool g_du_child = [] {
  const char* path = std::getenv("TALLYROOT_CHILD_DU_SCAN");
  if (!path) return false;
  ScanState state;
  state.apparent = std::getenv("TALLYROOT_CHILD_DU_APPARENT") != nullptr &&
                   std::string(std::getenv("TALLYROOT_CHILD_DU_APPARENT")) == "1";
  if (const char* list = std::getenv("TALLYROOT_CHILD_DU_EXCLUDE")) {
    ExclusionRules rules;
    std::string all = list, error;
    for (std::size_t start = 0; start <= all.size();) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      if (end > start) rules.patterns.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    auto made = Exclusions::make(std::move(rules), error);
    if (!made) std::_Exit(4);
    state.exclusions = std::make_shared<const Exclusions>(std::move(*made));
  }
  ScanOutcome out = scan_path(path, state);
  if (out.status != ScanStatus::finished) std::_Exit(3);
  std::printf("%llu\n", static_cast<unsigned long long>(out.tree->node(0).size));
  std::fflush(stdout);
  std::_Exit(0);
}();

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

struct DuRun {
  std::string prefix;  // e.g. a drop of privileges, applied to du and the scan alike
  std::vector<std::string> excluded;
};

// The scan's total as a child process run after `run.prefix` reports it;
// UINT64_MAX when it reported none.
std::uint64_t scan_total(const fs::path& root, bool apparent, const DuRun& run) {
  std::string env = "TALLYROOT_CHILD_DU_SCAN=" + shell_quoted(root.string()) +
                    " TALLYROOT_CHILD_DU_APPARENT=" + (apparent ? "1" : "0") + " ";
  if (!run.excluded.empty()) {
    std::string list;
    for (const std::string& e : run.excluded) list += (list.empty() ? "" : ":") + e;
    env += "TALLYROOT_CHILD_DU_EXCLUDE=" + shell_quoted(list) + " ";
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  FILE* pipe = ::popen((env + run.prefix + shell_quoted(self) + " 2>/dev/null").c_str(), "r");
  if (!pipe) return UINT64_MAX;
  unsigned long long v = 0;
  const int got = std::fscanf(pipe, "%llu", &v);
  const int status = ::pclose(pipe);
  return got == 1 && status == 0 ? static_cast<std::uint64_t>(v) : UINT64_MAX;
}

bool have_du() { return std::system("du --version 2>/dev/null | grep -q GNU") == 0; }

struct DuFixture {
  TempDir tmp;
  fs::path root = tmp.path / "root";

  DuFixture() {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b" / "c");
    fs::create_directories(root / "empty");
    fs::create_directories(root / "empties" / "one" / "two");
    fs::create_directories(root / "locked" / "inside");
    fs::create_directories(root / "skipdir" / "below");
    // One file, three names in three folders.
    write_file(root / "a" / "shared.bin", 40000);
    fs::create_hard_link(root / "a" / "shared.bin", root / "b" / "again.bin");
    fs::create_hard_link(root / "a" / "shared.bin", root / "b" / "c" / "third.bin");
    write_file(root / "a" / "small.txt", 3);
    write_file(root / "skipdir" / "below" / "x.bin", 9000);
    write_file(root / "locked" / "inside" / "hidden.bin", 70000);
    write_file(root / "locked" / "top.bin", 5000);
    // 64 MiB long, 8 KiB of it written.
    const int fd = ::open((root / "sparse.img").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t{64} << 20), 0);
    const std::string block(8192, 's');
    EXPECT_EQ(::pwrite(fd, block.data(), block.size(), 1 << 20), 8192);
    ::close(fd);
    // Links: to a file, to a folder, dangling, and one whose target is too
    // long to live in the inode, so that it takes a block of its own.
    fs::create_symlink("a/shared.bin", root / "to_file");
    fs::create_symlink("b", root / "to_dir");
    fs::create_symlink("nowhere/at/all", root / "a" / "dangling");
    fs::create_symlink(std::string(300, 'L'), root / "b" / "long_target");
    fs::create_symlink("x", root / "b" / "skip.lnk");
    // The long link under a second name in another folder: its block once.
    EXPECT_EQ(::linkat(AT_FDCWD, (root / "b" / "long_target").c_str(), AT_FDCWD, (root / "a" / "again").c_str(), 0), 0);
    // A folder whose listing takes several reads, links among its files.
    const fs::path wide = root / "wide";
    fs::create_directories(wide);
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "entry-with-a-longish-name-" + std::to_string(i);
      if (i % 3 == 0)
        fs::create_symlink("target-" + std::to_string(i), wide / name);
      else
        write_file(wide / name, static_cast<std::size_t>(i));
    }
    // Deep enough for the walk that opens folders relative to each other,
    // with a link and a file at the bottom.
    fs::path deep = root / "deep";
    std::string rel = "deep";
    for (int i = 0; i < 600; ++i) rel += "/d";
    deep = root / rel;
    fs::create_directories(deep);
    write_file(deep / "bottom.txt", 77);
    fs::create_symlink("../../../../../../..", deep / "up");
    // Locked last: its contents are written.
    ::chmod((root / "locked").c_str(), 0);
  }
};

}  // namespace

TEST(DuParity, TheTotalIsDusToTheByteInBothMeasures) {
  if (!have_du()) GTEST_SKIP() << "GNU du is not installed";
  DuFixture fx;
  std::vector<std::pair<std::string, DuRun>> runs;
  runs.push_back({"as this user", {}});
  runs.push_back({"leaving names out", {"", {"*.lnk", "skipdir", "entry-with-a-longish-name-3*"}}});
  // Root reads every folder: as nobody the locked one is really locked.
  if (::geteuid() == 0) runs.push_back({"as nobody", {"setpriv --reuid=65534 --regid=65534 --clear-groups ", {}}});
  std::vector<std::uint64_t> apparent_totals;
  for (const auto& [what, run] : runs) {
    for (const bool apparent : {false, true}) {
      SCOPED_TRACE(what + (apparent ? ", apparent size" : ", disk usage"));
      const std::uint64_t du = du_total(fx.root, apparent, run.prefix, run.excluded);
      ASSERT_NE(du, UINT64_MAX);
      EXPECT_EQ(scan_total(fx.root, apparent, run), du);
      if (apparent) apparent_totals.push_back(du);
    }
  }
  // What was left out, or locked, is really missing from the totals.
  EXPECT_LT(apparent_totals[1], apparent_totals[0]);
  if (apparent_totals.size() > 2) {
    EXPECT_EQ(apparent_totals[2], apparent_totals[0] - 75000 - own_size_of(fx.root / "locked" / "inside"));
  }
}

TEST(DuParity, UsrIsDusToTheByteInBothMeasures) {
  if (!have_du()) GTEST_SKIP() << "GNU du is not installed";
  if (!fs::is_directory("/usr")) GTEST_SKIP() << "there is no /usr here";
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent ? "apparent size" : "disk usage");
    ScanState state;
    state.apparent = apparent;
    ScanOutcome out = scan_path("/usr", state);
    ASSERT_EQ(out.status, ScanStatus::finished);
    const std::uint64_t du = du_total("/usr", apparent);
    ASSERT_NE(du, UINT64_MAX);
    EXPECT_EQ(out.tree->node(0).size, du);
  }
}
