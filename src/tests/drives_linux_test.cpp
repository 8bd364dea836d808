#include <gtest/gtest.h>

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
    static const std::map<std::string, Space> sizes = {
        {"/", {100, 40}},           {"/home", {500, 250}}, {"/media/usb stick", {64, 60}},
        {"/mnt/win", {300, 100}},   {"/srv/\xe9", {10, 5}},   {"/data", {700, 1}},
        {"/mnt/second", {700, 1}},  {"/mnt/empty", {0, 0}}};
    auto it = sizes.find(mp);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  };
  p.removable = [](const MountEntry& m) { return m.source == "/dev/sdb1"; };
  p.label = [](const MountEntry& m) { return m.source == "/dev/sdb1" ? std::string("USB STICK") : std::string(); };
  return p;
}

// Size and Avail of `df -B1` for a folder, read from df itself.
std::optional<linux_platform::Space> df_space(const std::string& path) {
  const std::string command = "df -B1 --output=size,avail " + path + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  char header[256] = {};
  unsigned long long size = 0, avail = 0;
  const bool ok = fgets(header, sizeof header, p) && fscanf(p, "%llu %llu", &size, &avail) == 2;
  pclose(p);
  if (!ok) return std::nullopt;
  return linux_platform::Space{size, avail};
}

TEST(Drives, TotalAndFreeAreWhatDfReports) {
  const auto df = df_space("/");
  if (!df) GTEST_SKIP() << "df is not available";
  const auto ours = linux_platform::system_probe().space("/");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->total, df->total);
  // Other processes write meanwhile: allow a few MB of drift.
  const auto drift = ours->free > df->free ? ours->free - df->free : df->free - ours->free;
  EXPECT_LT(drift, 64u << 20) << "ours " << ours->free << ", df " << df->free;
}

TEST(Drives, SelectsLocalDiskMountsFromMountinfo) {
  struct Case {
    const char* what;
    const char* mountinfo;
    const char* expected;
  };
  const Case cases[] = {
      {"root and home, sorted by path",
       "30 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"removable":false},)"
       R"({"path":"/home","label":"","total":500,"free":250,"removable":false}])"},
      {"pseudo, memory, network, overlay and optical file systems are left out",
       "22 28 0:21 / /proc rw - proc proc rw\n"
       "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
       "40 28 0:40 / /net rw - nfs4 server:/export rw\n"
       "41 28 0:41 / /cifs rw - cifs //server/share rw\n"
       "42 28 0:42 / /merged rw - overlay overlay rw,lowerdir=/a\n"
       "43 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
       "44 28 11:1 / /media/bd ro - udf /dev/sr1 ro\n"
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"removable":false}])"},
      {"loop-mounted images are left out, also when they hold a disk file system",
       "50 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
       "51 28 7:1 / /mnt/image ro - ext4 /dev/loop1 ro\n",
       "[]"},
      {"a bind mount of a sub-folder is left out; the whole file system stays",
       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "60 28 8:1 /srv/data /data rw - ext4 /dev/sda1 rw\n",
       R"([{"path":"/","label":"","total":100,"free":40,"removable":false}])"},
      {"a btrfs subvolume mounted by name counts as a whole file system",
       "28 1 0:33 /@ / rw - btrfs /dev/sda1 rw,subvol=/@\n"
       "29 28 0:33 /@home /home rw - btrfs /dev/sda1 rw,subvol=/@home\n"
       "30 28 0:33 /@home/u /data rw - btrfs /dev/sda1 rw,subvol=/@home\n",
       R"([{"path":"/","label":"","total":100,"free":40,"removable":false},)"
       R"({"path":"/home","label":"","total":500,"free":250,"removable":false}])"},
      {"escaped mount point and a removable disk with its label",
       "70 28 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw\n"
       "71 28 8:33 / /mnt/win rw - ntfs3 /dev/sdc1 rw\n",
       R"([{"path":"/media/usb stick","label":"USB STICK","total":64,"free":60,"removable":true},)"
       R"({"path":"/mnt/win","label":"","total":300,"free":100,"removable":false}])"},
      {"one volume mounted twice is listed once per mount point",
       "80 28 8:49 / /data rw - xfs /dev/sdd1 rw\n"
       "81 28 8:49 / /mnt/second rw - xfs /dev/sdd1 rw\n",
       R"([{"path":"/data","label":"","total":700,"free":1,"removable":false},)"
       R"({"path":"/mnt/second","label":"","total":700,"free":1,"removable":false}])"},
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
       "[{\"path\":\"/srv/\xEF\xBF\xBD\",\"label\":\"\",\"total\":10,\"free\":5,\"removable\":false}]"},
  };
  for (const Case& c : cases) {
    const auto drives = linux_platform::drives_from_mounts(parse_mountinfo(c.mountinfo), fake_probe());
    EXPECT_EQ(drives_json(drives), c.expected) << c.what;
  }
}

TEST(Drives, InvalidUtf8PathIsWrittenWithReplacementCharacter) {
  Drive d{"/srv/\xe9", "L\xff", 10, 5, false};
  EXPECT_EQ(drives_json({d}), "[{\"path\":\"/srv/\xEF\xBF\xBD\",\"label\":\"L\xEF\xBF\xBD\",\"total\":10,"
                              "\"free\":5,\"removable\":false}]");
}

TEST(Drives, FinishDropsEmptyAndRepeatedAndSortsByBytes) {
  std::vector<Drive> found = {{"/b", "", 1, 0, false},  {"/a/b", "", 2, 0, false}, {"/a", "first", 3, 0, false},
                              {"/a", "second", 4, 0, true}, {"/z", "", 0, 0, false}};
  EXPECT_EQ(drives_json(finish_drive_list(found)),
            R"([{"path":"/a","label":"first","total":3,"free":0,"removable":false},)"
            R"({"path":"/a/b","label":"","total":2,"free":0,"removable":false},)"
            R"({"path":"/b","label":"","total":1,"free":0,"removable":false}])");
}

TEST(Drives, UdevLabelEscapes) {
  EXPECT_EQ(linux_platform::unescape_udev_name("My\\x20Disk"), "My Disk");
  EXPECT_EQ(linux_platform::unescape_udev_name("odd\\x2"), "odd\\x2");
}

TEST(Drives, RealMachineListHoldsRoot) {
  const auto drives = list_drives();
  // Containers may mount their root from an overlay; then there is no local disk at "/".
  bool root_is_disk = false;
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
