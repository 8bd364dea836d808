// A full disk under the history: the scan still ends normally, the failed
// save leaves nothing behind, and the snapshots already there stay whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

void fill(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "x", 1) > 0) {
  }
  close(fd);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs in a process of its own (a death-test child), in a private mount
// namespace where the data folder lies on a small tmpfs.
[[noreturn]] void scan_onto_a_full_disk() {
  const std::string root = private_tmpfs("size=256k", fail);
  {
    TempDir disk;
    write_file(disk / "d/f.txt", "some bytes");
    auto app = std::make_shared<AppState>();
    auto sink = std::make_shared<RecordingSink>();
    Commands commands(app, sink, HostFacilities{nullptr, root + "/data"});
    const std::string args = nlohmann::json{{"path", disk.path()}}.dump();
    auto scan = [&](std::size_t done) {
      if (commands.call("start_scan", args).text != "null") fail("start_scan refused");
      if (!sink->wait_closing(done) || !app->threads.wait_idle(30s) || !app->history->wait_saved(30s))
        fail("the scan did not end");
      if (sink->named("scan-done").size() != done) fail("no scan-done");
    };
    scan(1);
    scan(2);
    const std::string folder = root + "/data/history/" + HistoryStore::folder_name(disk.path(), false);
    const std::vector<std::string> kept = names_in(folder);
    if (kept.size() != 2) fail("two snapshots expected before the disk fills");
    std::vector<std::string> bytes;
    for (const auto& name : kept) bytes.push_back(read_file(folder + "/" + name));

    fill(root + "/filler");
    scan(3);
    if (names_in(folder) != kept) fail("the folder changed on a full disk");
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (read_file(folder + "/" + kept[i]) != bytes[i]) fail("an older snapshot changed");
    }
    const auto listed = nlohmann::json::parse(commands.call("list_snapshots", "{}").text);
    if (listed.size() != 2) fail("the older snapshots are no longer listed: " + listed.dump());
    // Room again: the next scan is saved as usual.
    std::filesystem::remove(root + "/filler");
    scan(4);
    if (names_in(folder).size() != 3) fail("no snapshot once there is room again");
  }
  umount2(root.c_str(), MNT_DETACH);
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(HistoryFullDisk, TheScanEndsAndNothingPartialIsLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(scan_onto_a_full_disk(), ::testing::ExitedWithCode(0),
              "the scan of .* is not saved to the history: write: No space left on device");
}

}  // namespace
}  // namespace tallyroot
