// The trash on a drive and the account of a drive's used space, measured
// against du and df on real folders and on a private tmpfs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/drive_account.hpp"
#include "app/wire_errors.hpp"
#include "app/trash_usage.hpp"
#include "mountinfo_linux.hpp"
#include "scan_state.hpp"
#include "scanner.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The first number a shell command prints; -1 when it prints none.
long long number_from(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  long long value = -1;
  if (std::fscanf(out, "%lld", &value) != 1) value = -1;
  pclose(out);
  return value;
}
long long du_bytes(const std::string& path) { return number_from("du -s -B1 -x '" + path + "' 2>/dev/null"); }
long long df_used(const std::string& path) { return number_from("df -B1 --output=used '" + path + "' | tail -1"); }

// XDG_DATA_HOME set for one test and put back as it was: other suites of
// this binary read it.
class DataHome {
 public:
  explicit DataHome(const std::string& path) {
    if (const char* was = std::getenv("XDG_DATA_HOME")) was_ = was;
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~DataHome() {
    if (was_) setenv("XDG_DATA_HOME", was_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

 private:
  std::optional<std::string> was_;
};

Deadline later() { return std::chrono::steady_clock::now() + 30s; }

// A file of `bytes` bytes that are not zero, so that every block is written.
void write_bytes(const std::string& path, std::size_t bytes) { write_file(path, std::string(bytes, 'x')); }

void make_trash(const std::string& dir) {
  fs::create_directories(dir + "/files/album/disc 2");
  fs::create_directories(dir + "/info");
  write_bytes(dir + "/files/album/disc 2/track.flac", 300 * 1024);
  write_bytes(dir + "/files/notes.txt", 5000);
  write_file(dir + "/info/album.trashinfo", "[Trash Info]\nPath=/x/album\nDeletionDate=2026-01-01T10:00:00\n");
  write_file(dir + "/info/notes.txt.trashinfo", "[Trash Info]\nPath=/x/notes.txt\nDeletionDate=2026-01-01T10:00:00\n");
}

const TrashFolder* folder_named(const TrashUsage& usage, const std::string& path) {
  for (const TrashFolder& f : usage.folders)
    if (f.path == path) return &f;
  return nullptr;
}

TEST(TrashUsage, TheHomeTrashMeasuresAsDuWithLinksCountedOnceAndNeverFollowed) {
  TempDir dir;
  const std::string trash = dir / "data/Trash";
  make_trash(trash);
  // A file with two names in the trash, a sparse file, and a link to a large
  // file outside it, which must not be counted.
  write_bytes(trash + "/files/twice.bin", 64 * 1024);
  ASSERT_EQ(link((trash + "/files/twice.bin").c_str(), (trash + "/files/album/twice again.bin").c_str()), 0);
  {
    const int fd = open((trash + "/files/sparse.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 50 * 1024 * 1024), 0);
    ASSERT_EQ(pwrite(fd, "end", 3, 20 * 1024 * 1024), 3);
    close(fd);
  }
  write_bytes(dir / "outside.bin", 2 * 1024 * 1024);
  ASSERT_EQ(symlink((dir / "outside.bin").c_str(), (trash + "/files/link").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (trash + "/files/folder link").c_str()), 0);
  const DataHome data(dir / "data");

  const auto mounts = read_mounts();
  const MountEntry* mount = mount_of(mounts, dir.path());
  ASSERT_NE(mount, nullptr);
  const TrashUsage usage = trash_usage(mount->mount_point, later());
  const TrashFolder* home = folder_named(usage, trash);
  ASSERT_NE(home, nullptr) << "the home trash on " << mount->mount_point << " was not measured";
  EXPECT_TRUE(usage.complete);
  EXPECT_EQ(static_cast<long long>(home->bytes), du_bytes(trash));
  EXPECT_LT(home->bytes, 2u * 1024 * 1024) << "the link's target or the sparse file's length was counted";
}

TEST(TrashUsage, ATrashOnAnotherFileSystemIsNotThisDrives) {
  TempDir dir;
  make_trash(dir / "data/Trash");
  const DataHome data(dir / "data");
  const auto mounts = read_mounts();
  const MountEntry* here = mount_of(mounts, dir.path());
  ASSERT_NE(here, nullptr);
  // /proc never holds this folder.
  const TrashUsage usage = trash_usage("/proc", later());
  EXPECT_EQ(folder_named(usage, dir / "data/Trash"), nullptr);
}

// Runs in a death-test child inside a private mount namespace. On a tmpfs of
// its own: files, a home trash and a top-directory trash, another tmpfs
// mounted inside, and a file held open after it was deleted.
[[noreturn]] void account_on_a_private_tmpfs() {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(1);
  };
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) fail(what);
  };
  const std::string root = private_tmpfs("size=64m", fail);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  fs::create_directories(root + "/docs");
  write_bytes(root + "/docs/report.pdf", 700 * 1024);
  write_bytes(root + "/video.mkv", 3 * 1024 * 1024);
  make_trash(root + "/data/Trash");
  const std::string top_trash = root + "/.Trash-" + std::to_string(getuid());
  make_trash(top_trash);
  chmod(top_trash.c_str(), 0700);
  fs::create_directories(root + "/inner");
  if (mount("tmpfs", (root + "/inner").c_str(), "tmpfs", 0, "size=8m") != 0) fail("cannot mount the inner tmpfs");
  write_bytes(root + "/inner/big.bin", 1024 * 1024);
  const std::size_t held = 2 * 1024 * 1024;
  write_bytes(root + "/held.bin", held);
  const int held_fd = open((root + "/held.bin").c_str(), O_RDONLY | O_CLOEXEC);
  if (held_fd < 0 || unlink((root + "/held.bin").c_str()) != 0) fail("cannot hold a deleted file open");

  ScanState state;
  ScanOutcome scan = scan_path(root, state);
  if (!scan.tree) fail("the scan did not finish");
  auto facts = drive_facts(root, later());
  if (!facts) fail("the tmpfs root was not taken for a mount's root");
  DriveAccount a = account_drive(*scan.tree, *facts);
  const long long trash_du = du_bytes(root + "/data/Trash") + du_bytes(top_trash);
  std::printf("used %llu counted %llu trash %llu (in the scan %llu) rest %llu; df %lld du %lld trash du %lld\n",
               (unsigned long long)a.used, (unsigned long long)a.counted, (unsigned long long)a.trash,
               (unsigned long long)a.trash_counted, (unsigned long long)a.rest, df_used(root), du_bytes(root), trash_du);
  std::fflush(stdout);
  expect(static_cast<long long>(a.used) == df_used(root), "used is not df's Used");
  expect(static_cast<long long>(a.counted) == du_bytes(root), "counted is not du -x of the root");
  expect(static_cast<long long>(a.trash) == trash_du, "the trash is not du of its two folders");
  expect(a.trash_counted == a.trash, "the trash inside the scanned tree is not taken as counted");
  expect(a.below.size() == 1 && a.below[0].path == root + "/inner", "the inner mount is not listed alone");
  expect(static_cast<long long>(a.below[0].used) == df_used(root + "/inner"), "the inner mount's used is not df's");
  expect(!a.clamped && a.counted + (a.trash - a.trash_counted) + a.rest == a.used, "the parts do not add up");
  // What is left is the file held open, and little besides.
  expect(a.rest >= held && a.rest < held + 256 * 1024, "the rest is not the held file: " + std::to_string(a.rest));

  // The trash grows after the scan: what it holds beyond the count is its own part.
  write_bytes(root + "/data/Trash/files/later.bin", 400 * 1024);
  facts = drive_facts(root, later());
  a = account_drive(*scan.tree, *facts);
  expect(a.trash == a.trash_counted + 400 * 1024, "the trash's growth since the scan is not its own part");
  expect(!a.clamped && a.counted + (a.trash - a.trash_counted) + a.rest == a.used, "the parts do not add up after");
  expect(a.rest >= held && a.rest < held + 256 * 1024, "the trash's growth went into the rest");

  // Closing the deleted file gives its blocks back: the rest shrinks by them.
  const std::uint64_t rest_before = a.rest;
  close(held_fd);
  facts = drive_facts(root, later());
  a = account_drive(*scan.tree, *facts);
  std::printf("after closing: used %llu rest %llu\n", (unsigned long long)a.used, (unsigned long long)a.rest);
  std::fflush(stdout);
  expect(rest_before - a.rest == held, "closing the held file did not take its bytes off the rest");

  // A folder of the tmpfs is no mount's root.
  if (drive_facts(root + "/docs", later())) fail("a folder was taken for a mount's root");
  umount((root + "/inner").c_str());
  umount(root.c_str());
  std::_Exit(0);
}

TEST(DriveAccount, ThePartsAddUpOnATmpfsWithAMountInsideADeletedOpenFileAndATrash) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(account_on_a_private_tmpfs(), ::testing::ExitedWithCode(0), "");
}

TEST(DriveCommands, TheAccountIsOnlyForTheCurrentScanOfADrivesRoot) {
  TempDir dir;
  auto app = std::make_shared<AppState>();
  Commands commands{app, nullptr, {}};
  EXPECT_EQ(commands.call("get_drive_account", R"({"scanId":1})").text, kNoScan);
  // A folder is no drive's root, and a saved scan's disk may be another.
  ASSERT_EQ(install_tree(*app, make_tree({dir.path(), {{"a.txt", 10}}, {}}), 0), 1u);
  EXPECT_EQ(commands.call("get_drive_account", R"({"scanId":1})").text, "null");
  EXPECT_EQ(commands.call("get_drive_account", R"({"scanId":7})").text, kStaleScan);
  ASSERT_EQ(install_tree(*app, make_tree({"/", {{"a.txt", 10}}, {}}), 1, true), 2u);
  EXPECT_EQ(commands.call("get_drive_account", R"({"scanId":2})").text, "null");
  EXPECT_FALSE(commands.call("get_drive_account", R"({"scanId":"2"})").ok);
}

TEST(DriveCommands, TheTrashUsageNamesEveryDriveAndOpeningTheTrashNeedsTheHost) {
  auto app = std::make_shared<AppState>();
  {
    Commands commands{app, nullptr, {}};
    const Reply usage = commands.call("get_trash_usage", "{}");
    ASSERT_TRUE(usage.ok);
    const auto list = nlohmann::json::parse(usage.text);
    ASSERT_TRUE(list.is_array());
    for (const auto& entry : list) {
      EXPECT_TRUE(entry["path"].is_string() && entry["bytes"].is_number_unsigned() && entry["complete"].is_boolean())
          << entry;
    }
    EXPECT_EQ(commands.call("open_trash", "{}").text, kNoFileManager);
  }
  int opened = 0;
  HostFacilities host;
  host.open_trash = [&]() -> std::optional<std::string> {
    return ++opened == 1 ? std::nullopt : std::optional<std::string>("no file manager answered");
  };
  Commands commands{app, nullptr, host};
  EXPECT_EQ(commands.call("open_trash", "{}").text, "null");
  const Reply failed = commands.call("open_trash", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "no file manager answered");
  EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace tallyroot
