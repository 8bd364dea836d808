/*
 * Checks the Linux drive list from two sides: against the live machine, where `df` and the mounted
 * file systems give the expected figures, and against fixed input with known answers. In the fixed
 * cases mountinfo text is parsed into mount entries, drives_from_mounts selects among them and
 * asks a fake probe for sizes and labels, and write_drives turns the result into JSON. Comparing
 * whole JSON strings pins the order of drives and fields as well as the values. The live tests
 * skip themselves where `df` or a local root disk is missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "app/drives.hpp"
#include "mountinfo_linux.hpp"
#include "platform/linux/drives_linux.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using linux_platform::DriveProbe;
using linux_platform::Space;

std::string drives_json(const std::vector<Drive>& drives) {
  std::string out;
  write_drives(out, drives);
  return out;
}

// A probe answering from tables keyed by mount point and source.
DriveProbe fake_probe() {
  DriveProbe p;
  p.space = [](const std::string& mp) -> std::optional<Space> {
    // Each Space is total, free, used, reserved, so "/" has 100 in total, 40 free, 50 used and 10
    // held back. The table is static and the lambda captures nothing, so the probe stays valid
    // after fake_probe returns.
    static const std::map<std::string, Space> sizes = {
        {"/", {100, 40, 50, 10}},       {"/home", {500, 250, 250, 0}}, {"/media/usb stick", {64, 60, 4, 0}},
        {"/mnt/win", {300, 100, 200, 0}}, {"/srv/\xe9", {10, 5, 5, 0}},   {"/data", {700, 1, 690, 9}},
        {"/mnt/second", {700, 1, 690, 9}}, {"/mnt/empty", {0, 0, 0, 0}}};
    auto it = sizes.find(mp);
    // A mount point absent from the table, such as /mnt/gone, stands for a size that cannot be
    // read. That differs from /mnt/empty, which is found but has a total of 0.
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  };
  p.removable = [](const MountEntry& m) { return m.source == "/dev/sdb1"; };
  p.label = [](const MountEntry& m) { return m.source == "/dev/sdb1" ? std::string("USB STICK") : std::string(); };
  return p;
}

// Size, Used and Avail of `df -B1` for a folder, read from df itself.
struct DfLine {
  std::uint64_t size = 0, used = 0, avail = 0;
};

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives nothing when the command cannot start, when its output is not a header followed by three
// numbers, or when df exits with an error. Callers can therefore treat a value as a complete
// reading.
std::optional<DfLine> df_line(const std::string& path) {
  const std::string command = "df -B1 --output=size,used,avail " + shell_quoted(path) + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  char header[256] = {};
  // These are unsigned long long because %llu writes through exactly that type; std::uint64_t may
  // be a different type of the same width.
  unsigned long long size = 0, used = 0, avail = 0;
  // The header has to be consumed first, since fscanf would stop at its words and read no number.
  const bool ok = fgets(header, sizeof header, p) && fscanf(p, "%llu %llu %llu", &size, &used, &avail) == 3;
  // The pipe is closed even after a failed read, so the child process is always waited for; its
  // exit status is known only from here.
  const bool exited = pclose(p) == 0;
  if (!ok || !exited) return std::nullopt;
  return DfLine{size, used, avail};
}

// Subtracts the smaller from the larger because unsigned values wrap: for 3 and 5 this gives 2,
// where a plain 3 - 5 would give a number near 2^64.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// Every listed drive against df: Size to the byte; Used and Avail within a
// few MB, since other processes write meanwhile; what is neither used nor
// available is the reserve.
TEST(Drives, FiguresAreWhatDfReportsOnEveryMount) {
  const auto root = df_line("/");
  if (!root) GTEST_SKIP() << "df is not available";
  // 64 MiB, or 67108864 bytes. Total is compared exactly because writes by other processes change
  // used and free space, not the size.
  constexpr std::uint64_t drift = 64u << 20;
  // The probe itself, also where "/" is an overlay that the list leaves out.
  const auto ours = linux_platform::system_probe().space("/");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->total, root->size);
  EXPECT_LT(distance(ours->used, root->used), drift) << "ours " << ours->used << ", df " << root->used;
  EXPECT_LT(distance(ours->free, root->avail), drift) << "ours " << ours->free << ", df " << root->avail;
  const auto drives = list_drives();
  for (const Drive& d : drives) {
    const auto df = df_line(d.path);
    if (!df) continue;  // unmounted meanwhile, or a name df cannot take
    EXPECT_EQ(d.total, df->size) << d.path;
    EXPECT_LT(distance(d.used, df->used), drift) << d.path << ": ours " << d.used << ", df " << df->used;
    EXPECT_LT(distance(d.free, df->avail), drift) << d.path << ": ours " << d.free << ", df " << df->avail;
    // With total 1000, used 700 and available 250 the expected reserve is 50. The min keeps the
    // subtraction from wrapping when df's used and available add up to more than the total, giving
    // 0. Twice the drift is allowed because both figures may have moved.
    EXPECT_LT(distance(d.reserved, d.total - std::min(d.total, df->used + df->avail)), 2 * drift) << d.path;
    EXPECT_LE(d.used + d.reserved + d.free, d.total) << d.path;
  }
}

// Checks the conversion from block counts to bytes, where total, free and used come from blocks,
// bavail and blocks minus bfree, and the reserve from bfree minus bavail. In the first case that
// is 1000, 250, 700 and 50 blocks of 4096 bytes. The odd cases pin that differences stop at 0 and
// products at UINT64_MAX instead of wrapping.
TEST(Drives, SpaceFromStatvfsCounts) {
  struct Case {
    const char* what;
    std::uint64_t blocks, bfree, bavail, frsize;
    Space want;
  };
  const Case cases[] = {
      {"ext4 with a root reserve", 1000, 300, 250, 4096, {4096000, 1024000, 2867200, 204800}},
      {"no reserve", 1000, 300, 300, 4096, {4096000, 1228800, 2867200, 0}},
      {"full for users, the reserve left", 1000, 50, 0, 1024, {1024000, 0, 972800, 51200}},
      {"more available than free (a network or odd file system) gives no reserve", 100, 10, 20, 512, {51200, 10240, 46080, 0}},
      {"more free than blocks gives nothing used", 100, 120, 120, 512, {51200, 61440, 0, 0}},
      {"sizes past 2^64 stop there", 1ull << 60, 0, 0, 1ull << 10, {UINT64_MAX, 0, UINT64_MAX, 0}},
  };
  for (const Case& c : cases) {
    const Space got = linux_platform::space_from_statvfs(c.blocks, c.bfree, c.bavail, c.frsize);
    EXPECT_EQ(got.total, c.want.total) << c.what;
    EXPECT_EQ(got.free, c.want.free) << c.what;
    EXPECT_EQ(got.used, c.want.used) << c.what;
    EXPECT_EQ(got.reserved, c.want.reserved) << c.what;
  }
}

TEST(Drives, SelectsLocalDiskMountsFromMountinfo) {
  struct Case {
    const char* what;
    // In each line the fourth field is the folder inside the file system that is mounted and the
    // fifth is the mount point; file system type and source follow the lone dash.
    const char* mountinfo;
    const char* expected;
  };
  // Where a mount should be left out by selection, its size is often known to the probe, so a
  // missing size cannot hide a mistake: /data has a size, yet is dropped as a bind mount, as the
  // btrfs folder /@home/u whose subvol is /@home, and when a later tmpfs covers it. In the last
  // case octal 351 is the byte 0xE9, and the probe is asked with that raw byte; U+FFFD appears
  // only in the written JSON.
  const Case cases[] = {
      {"root and home, sorted by path",
       "30 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"used":50,"reserved":10,"removable":false},)"
       R"({"path":"/home","label":"","total":500,"free":250,"used":250,"reserved":0,"removable":false}])"},
      {"pseudo, memory, network, overlay and optical file systems are left out",
       "22 28 0:21 / /proc rw - proc proc rw\n"
       "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
       "40 28 0:40 / /net rw - nfs4 server:/export rw\n"
       "41 28 0:41 / /cifs rw - cifs //server/share rw\n"
       "42 28 0:42 / /merged rw - overlay overlay rw,lowerdir=/a\n"
       "43 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
       "44 28 11:1 / /media/bd ro - udf /dev/sr1 ro\n"
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"used":50,"reserved":10,"removable":false}])"},
      {"loop-mounted images are left out, also when they hold a disk file system",
       "50 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
       "51 28 7:1 / /mnt/image ro - ext4 /dev/loop1 ro\n",
       "[]"},
      {"a bind mount of a sub-folder is left out; the whole file system stays",
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "60 28 8:1 /srv/data /data rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"used":50,"reserved":10,"removable":false}])"},
      {"a btrfs subvolume mounted by name counts as a whole file system",
       "28 1 0:33 /@ / rw - btrfs /dev/sda1 rw,subvol=/@\n"
       "29 28 0:33 /@home /home rw - btrfs /dev/sda1 rw,subvol=/@home\n"
       "30 28 0:33 /@home/u /data rw - btrfs /dev/sda1 rw,subvol=/@home\n",
       R"([{"path":"/","label":"","total":100,"free":40,"used":50,"reserved":10,"removable":false},)"
       R"({"path":"/home","label":"","total":500,"free":250,"used":250,"reserved":0,"removable":false}])"},
      {"escaped mount point and a removable disk with its label",
       "70 28 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw\n"
       "71 28 8:33 / /mnt/win rw - ntfs3 /dev/sdc1 rw\n",
       R"([{"path":"/media/usb stick","label":"USB STICK","total":64,"free":60,"used":4,"reserved":0,"removable":true},)"
       R"({"path":"/mnt/win","label":"","total":300,"free":100,"used":200,"reserved":0,"removable":false}])"},
      {"one volume mounted twice is listed once per mount point",
       "80 28 8:49 / /data rw - xfs /dev/sdd1 rw\n"
       "81 28 8:49 / /mnt/second rw - xfs /dev/sdd1 rw\n",
       R"([{"path":"/data","label":"","total":700,"free":1,"used":690,"reserved":9,"removable":false},)"
       R"({"path":"/mnt/second","label":"","total":700,"free":1,"used":690,"reserved":9,"removable":false}])"},
      {"repeated mount points: only the visible (last) mount counts",
       "90 28 8:65 / /data rw - ext4 /dev/sde1 rw\n"
       "91 28 0:50 / /data rw - tmpfs tmpfs rw\n",
       "[]"},
      {"a mount whose size cannot be read, or is 0, is dropped",
       "92 28 8:81 / /mnt/gone rw - ext4 /dev/sdf1 rw\n"
       "93 28 8:97 / /mnt/empty rw - ext4 /dev/sdg1 rw\n",
       "[]"},
      {"names that are not UTF-8 carry U+FFFD",
       "94 28 8:113 / /srv/\\351 rw - ext4 /dev/sdh1 rw\n",
       "[{\"path\":\"/srv/\xEF\xBF\xBD\",\"label\":\"\",\"total\":10,\"free\":5,\"used\":5,\"reserved\":0,\"removable\":false}]"},
  };
  for (const Case& c : cases) {
    const auto drives = linux_platform::drives_from_mounts(parse_mountinfo(c.mountinfo), fake_probe());
    EXPECT_EQ(drives_json(drives), c.expected) << c.what;
  }
}

TEST(Drives, InvalidUtf8PathIsWrittenWithReplacementCharacter) {
  // The fields run path, label, total, free, removable, used, reserved, so the flag sits between
  // free and used. Each stray byte, in the path and in the label, becomes the three bytes EF BF
  // BD.
  Drive d{"/srv/\xe9", "L\xff", 10, 5, false, 4, 1};
  EXPECT_EQ(drives_json({d}), "[{\"path\":\"/srv/\xEF\xBF\xBD\",\"label\":\"L\xEF\xBF\xBD\",\"total\":10,"
                              "\"free\":5,\"used\":4,\"reserved\":1,\"removable\":false}]");
}

TEST(Drives, FinishDropsEmptyAndRepeatedAndSortsByBytes) {
  // Used and reserved are left out here and come out as 0. The first "/a" wins over the second
  // although the second has the larger total, and "/z" goes because its total is 0.
  std::vector<Drive> found = {{"/b", "", 1, 0, false},  {"/a/b", "", 2, 0, false}, {"/a", "first", 3, 0, false},
                              {"/a", "second", 4, 0, true}, {"/z", "", 0, 0, false}};
  EXPECT_EQ(drives_json(finish_drive_list(found)),
            R"([{"path":"/a","label":"first","total":3,"free":0,"used":0,"reserved":0,"removable":false},)"
            R"({"path":"/a/b","label":"","total":2,"free":0,"used":0,"reserved":0,"removable":false},)"
            R"({"path":"/b","label":"","total":1,"free":0,"used":0,"reserved":0,"removable":false}])");
}

TEST(Drives, UdevLabelEscapes) {
  EXPECT_EQ(linux_platform::unescape_udev_name("My\\x20Disk"), "My Disk");
  // An escape needs two hex digits; with one digit the text is kept as it is.
  EXPECT_EQ(linux_platform::unescape_udev_name("odd\\x2"), "odd\\x2");
}

TEST(Drives, RealMachineListHoldsRoot) {
  const auto drives = list_drives();
  // Containers may mount their root from an overlay; then there is no local disk at "/".
  bool root_is_disk = false;
  // Uses the same mount selection as the product code to decide whether "/" should be listed, so a
  // container with an overlay root skips instead of failing.
  for (const auto& m : disk_mounts(read_mounts())) root_is_disk |= m.mount_point == "/";
  if (!root_is_disk) GTEST_SKIP() << "the root file system is not a local disk here";
  bool found = false;
  for (const Drive& d : drives) {
    if (d.path == "/") {
      found = true;
      EXPECT_GT(d.total, 0u);
      EXPECT_LE(d.free, d.total);
    }
  }
  EXPECT_TRUE(found) << drives_json(drives);
}

}  // namespace
}  // namespace tallyroot
