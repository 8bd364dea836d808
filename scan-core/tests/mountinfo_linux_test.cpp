/*
 * Checks the mountinfo parser and the questions asked of its result: which mounts are visible,
 * which mount points lie below a folder, which mount holds a path, and which mounts are disks. The
 * tests hand literal tables to parse_mountinfo and pass the entries on, so a parsing error can
 * show up in the later tests as well. Much of the data is about covering, where a later mount on
 * the same point or on a folder above hides an earlier one.
 */
#include "mountinfo_linux.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyroot;

namespace {

using Paths = std::vector<std::string>;

// The ids of the visible mounts, in the table's order.
Paths visible_ids(const std::vector<MountEntry>& mounts) {
  Paths out;
  for (const MountEntry& m : mounts) {
    // The tests pass the parser's result straight in, so parse_mountinfo itself must have set the
    // flag; no separate step works out visibility.
    if (m.visible) out.push_back(m.id);
  }
  return out;
}

// The mount points found below `root`, as paths below it, of those probed.
Paths mounts_below(std::string_view root, std::string_view mountinfo, const Paths& probe) {
  const MountPoints m = mount_points_below(root, parse_mountinfo(mountinfo));
  Paths found;
  for (const std::string& path : probe) {
    // The walk starts afresh at the root for each probe and takes one name at a time, so it also
    // passes through folders that are no mounts, such as "home" on the way to "home/me".
    MountPoints::Place at = m.root();
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      // When no slash is left, find gives npos and min turns it into the path's length, so the
      // last name ends there. Setting start one past that length then ends the loop.
      at = m.below(at, std::string_view(path).substr(start, slash - start));
      start = slash + 1;
    }
    if (m.is_mount(at)) found.push_back(path);
  }
  // A mount that should be covered but was not probed would go unnoticed by the list alone;
  // comparing the totals catches it.
  EXPECT_EQ(m.size(), found.size()) << "mount points found that were not probed";
  return found;
}

// A tmpfs at /t/a with B on it at /t/a/b, then C mounted over /t/a: the
// kernel's own lines for it. Path lookup of /t/a/b reaches C, never B.
constexpr const char* kCoveredBelow =
    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "46 22 0:41 / /t/a rw,relatime - tmpfs A rw\n"
    "47 46 0:42 / /t/a/b rw,relatime - tmpfs B rw\n"
    "48 46 0:43 / /t/a rw,relatime - tmpfs C rw\n";

}  // namespace

TEST(Mountinfo, ParsesWellFormedLinesAndPassesOverTheRest) {
  struct Case {
    const char* what;
    const char* line;
    bool parsed;
    // The defaults let the case of a rejected line stop after false; its fields are not compared.
    const char* mount_point = "";
    const char* root = "";
    const char* fs_type = "";
    const char* source = "";
    const char* super_options = "";
  };
  // Spaces count differently on the two sides of the separator. After the type, two spaces in a
  // row mean an empty source, and "rw" still lands in the super options; among the leading fields
  // the same two spaces make the line invalid.
  const Case cases[] = {
      {"no optional fields", "22 1 8:1 / / rw - ext4 /dev/sda1 rw,errors=remount-ro", true, "/", "/", "ext4",
       "/dev/sda1", "rw,errors=remount-ro"},
      {"optional fields before the separator",
       "36 35 98:0 /mnt1 /mnt/2 rw,noatime shared:1 master:3 propagate_from:2 - ext3 /dev/root rw", true, "/mnt/2",
       "/mnt1", "ext3", "/dev/root", "rw"},
      {"a space, a backslash, a tab and a newline in the mount point",
       "40 22 8:1 / /m/a\\040b\\134c\\011d\\012e rw - ext4 /dev/x rw", true, "/m/a b\\c\td\ne", "/", "ext4", "/dev/x",
       "rw"},
      {"escapes in the root and the source", "41 22 8:17 /my\\040dir /b rw - vfat /dev/sdb\\0401 rw", true, "/b",
       "/my dir", "vfat", "/dev/sdb 1", "rw"},
      {"a root that is no path (nsfs)", "42 22 0:4 net:[4026531840] /run/netns/x rw - nsfs nsfs rw", true,
       "/run/netns/x", "net:[4026531840]", "nsfs", "nsfs", "rw"},
      {"no super options", "43 22 0:50 / /s rw - tmpfs t", true, "/s", "/", "tmpfs", "t", ""},
      {"an empty source", "44 22 0:51 / /e rw - tmpfs  rw", true, "/e", "/", "tmpfs", "", "rw"},
      {"garbage", "garbage line", false},
      {"an empty line", "", false},
      {"cut short before the separator", "1 2 8:1 / /x rw", false},
      {"no separator", "1 2 8:1 / /x rw shared:1 ext4 /dev/x rw", false},
      {"nothing after the separator but the type", "1 2 8:1 / /x rw - ext4", false},
      {"a relative mount point", "60 22 8:1 / relative rw - ext4 /dev/x rw", false},
      {"a device that is not MAJOR:MINOR", "61 22 8-1 / /d rw - ext4 /dev/x rw", false},
      {"an id that is not a number", "x 22 8:1 / /d rw - ext4 /dev/x rw", false},
      {"two spaces inside the leading fields", "62 22 8:1  / /d rw - ext4 /dev/x rw", false},
  };
  for (const Case& c : cases) {
    const auto mounts = parse_mountinfo(c.line);
    // This must be an ASSERT: with no entry parsed, mounts[0] below would read past the end of an
    // empty vector.
    ASSERT_EQ(mounts.size(), c.parsed ? 1u : 0u) << c.what;
    if (!c.parsed) continue;
    const MountEntry& m = mounts[0];
    EXPECT_EQ(m.mount_point, c.mount_point) << c.what;
    EXPECT_EQ(m.root, c.root) << c.what;
    EXPECT_EQ(m.fs_type, c.fs_type) << c.what;
    EXPECT_EQ(m.source, c.source) << c.what;
    EXPECT_EQ(m.super_options, c.super_options) << c.what;
  }
  // A bad line between two good ones costs only itself, and the last line needs no newline at its
  // end.
  const auto two = parse_mountinfo("36 35 98:7 / /a rw - ext4 /dev/a rw\nbad\n37 36 8:17 / /b rw - ext4 /dev/b rw");
  ASSERT_EQ(two.size(), 2u);
  // The device is split into numbers, 98:7 giving 98 and 7, while the ids below are compared as
  // text.
  EXPECT_EQ(two[0].major, 98u);
  EXPECT_EQ(two[0].minor, 7u);
  EXPECT_EQ(two[1].id, "37");
  EXPECT_EQ(two[1].parent, "36");
}

TEST(Mountinfo, UnescapeLeavesOtherBackslashesAlone) {
  EXPECT_EQ(unescape_mountinfo("a\\040b"), "a b");
  EXPECT_EQ(unescape_mountinfo("a\\04"), "a\\04");  // cut short
  EXPECT_EQ(unescape_mountinfo("a\\089"), "a\\089");
  EXPECT_EQ(unescape_mountinfo("\\400"), "\\400");
  // Octal 777 is 511, too large for a byte, so the backslash, the digits and the x after them all
  // stay as they were.
  EXPECT_EQ(unescape_mountinfo("\\777x"), "\\777x");
}

TEST(Mountinfo, VisibleMountsAreTheOnesPathLookupReaches) {
  struct Case {
    const char* what;
    const char* mountinfo;
    Paths visible;
  };
  // Covering depends on the parent links as well as on the paths. In the fourth table 34 on
  // /home/me hides 32 on /home/me/disk, yet 35 on /home/me/usb stays visible because its parent is
  // 34 itself. The second table does not list parent 28, and 91 must still be found visible. In
  // the last one 70 and 71 name each other as parent, so following the links without a stop would
  // never end; neither counts as visible.
  const Case cases[] = {
      {"a mount stacked on another covers it", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "50 22 0:40 / /m rw - tmpfs t rw\n"
                                               "51 50 0:41 / /m rw - tmpfs t rw\n",
       {"22", "51"}},
      {"of two mounts on one point with the same parent, the later one",
       "90 28 8:65 / /data rw - ext4 /dev/sde1 rw\n91 28 0:50 / /data rw - tmpfs tmpfs rw\n", {"91"}},
      {"a mount over a folder above covers the mounts below it", kCoveredBelow, {"22", "48"}},
      {"a later mount on a folder above covers one made before",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "32 22 8:2 / /home/me/disk rw - ext4 /dev/sdb1 rw\n"
       "34 22 8:4 / /home/me rw - ext4 /dev/sdd1 rw\n"
       "35 34 8:5 / /home/me/usb rw - ext4 /dev/sde1 rw\n",
       {"22", "34", "35"}},
      {"sibling folders that share a prefix do not cover each other",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "33 22 8:3 / /home/mead rw - ext4 /dev/sdc1 rw\n"
       "34 22 8:4 / /home/me rw - ext4 /dev/sdd1 rw\n",
       {"22", "33", "34"}},
      {"parents that name each other end the search",
       "70 71 0:60 / /x rw - tmpfs t rw\n71 70 0:61 / /x rw - tmpfs t rw\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_ids(parse_mountinfo(c.mountinfo)), c.visible) << c.what;
}

TEST(Mountinfo, MountPointsBelowAFolder) {
  // Up to mount 34 the mounts on disk and the bind target are visible; 34 on /home/me then covers
  // both. The case rooted at /home/me cuts the text before that line to get them back.
  const std::string base =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 0:5 / /proc rw - proc proc rw\n"
      "31 22 8:1 /srv/data /home/me/bind\\040target rw shared:1 - ext4 /dev/sda1 rw\n"
      "32 22 8:2 / /home/me/disk rw - ext4 /dev/sdb1 rw\n"
      "33 22 8:3 / /home/mead rw - ext4 /dev/sdc1 rw\n"
      "34 22 8:4 / /home/me rw - ext4 /dev/sdd1 rw\n";
  struct Case {
    const char* what;
    std::string root;
    std::string text;
    Paths probe;
    Paths expected;
  };
  // The probe "ad" is what remains of /home/mead once the text /home/me is taken off, so a plain
  // prefix comparison would wrongly find it. The stacked mounts on /m/x must count as one mount
  // point, since the total is compared too. In the malformed text, /x stands where a mount point
  // belongs, but the line has no valid device and no separator.
  const Case cases[] = {
      {"below the whole system, pseudo file systems included", "/", base,
       {"proc", "home/me", "home/mead", "home/me/disk", "home"}, {"proc", "home/me", "home/mead"}},
      {"a later mount on a folder above covers the ones below it", "/home", base,
       {"me", "mead", "me/bind target", "me/disk"}, {"me", "mead"}},
      {"bind mounts count; only strictly below the root, not a sibling sharing its prefix", "/home/me",
       base.substr(0, base.find("34 22")), {"bind target", "disk", "ad", ""}, {"bind target", "disk"}},
      {"escapes are undone", "/home/me", "40 22 8:1 / /home/me/a\\134b\\011c\\012d rw - ext4 /dev/x rw\n",
       {"a\\b\tc\nd"}, {"a\\b\tc\nd"}},
      {"a mount stacked on the same point stays a mount point", "/m",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n50 22 0:40 / /m/x rw - tmpfs t rw\n51 50 0:41 / /m/x rw - tmpfs t rw\n",
       {"x"}, {"x"}},
      {"malformed lines are skipped", "/", "garbage\n\n1 2 3 4 /x\n60 22 8:1 / relative rw - ext4 /dev/x rw\n",
       {"relative", "x"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mounts_below(c.root, c.text, c.probe), c.expected) << c.what;
}

TEST(Mountinfo, TheMountThatHoldsAPath) {
  const auto covered = parse_mountinfo(kCoveredBelow);
  struct Case {
    const char* path;
    const char* mount_point;
    const char* source;
  };
  // The deepest visible mount whose point is the path or a folder above it wins. /t/ab only shares
  // letters with /t/a, so it belongs to the root mount.
  const Case cases[] = {
      {"/", "/", "/dev/sda1"},
      {"/etc/passwd", "/", "/dev/sda1"},
      {"/t/a", "/t/a", "C"},
      {"/t/a/b/file", "/t/a", "C"},  // B lies under C now
      {"/t/ab", "/", "/dev/sda1"},
  };
  for (const Case& c : cases) {
    const MountEntry* m = mount_of(covered, c.path);
    // Stops the test before the null pointer would be read below.
    ASSERT_NE(m, nullptr) << c.path;
    EXPECT_EQ(m->mount_point, c.mount_point) << c.path;
    EXPECT_EQ(m->source, c.source) << c.path;
  }
  // Without an entry for / in the table, a path outside /t/a has no mount to fall back on, and the
  // answer is null.
  EXPECT_EQ(mount_of(parse_mountinfo("46 22 0:41 / /t/a rw - tmpfs A rw\n"), "/etc"), nullptr);

  EXPECT_TRUE(is_mount_point_in(covered, "/t/a"));
  EXPECT_FALSE(is_mount_point_in(covered, "/t/a/b"));  // covered: only a folder of C there
  // The path must be the mount point itself; being a folder above one is not enough.
  EXPECT_FALSE(is_mount_point_in(covered, "/t"));
}

TEST(Mountinfo, DiskMountsAreVisibleWholeDiskFileSystems) {
  // A root other than / does not by itself rule a mount out: /data with root /srv/data is dropped,
  // while the btrfs mount with root /@home, the same path its subvol option names, is kept.
  const auto mounts = parse_mountinfo(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 0:5 / /proc rw - proc proc rw\n"
      "31 22 8:1 /srv/data /data rw - ext4 /dev/sda1 rw\n"
      "32 22 8:2 / /home/me/disk rw - ext4 /dev/sdb1 rw\n"
      "34 22 8:4 / /home/me rw - xfs /dev/sdd1 rw\n"
      "35 22 7:0 / /snap/x ro - squashfs /dev/loop0 ro\n"
      "36 22 0:33 /@home /home/u rw - btrfs /dev/sdc1 rw,subvol=/@home\n");
  Paths points;
  // The points are gathered in the order disk_mounts returns them, and comparing the lists checks
  // that order too: here it is the table's.
  for (const MountEntry& m : disk_mounts(mounts)) points.push_back(m.mount_point);
  // Not the bind mount, the pseudo or loop file systems, nor the disk under /home/me.
  EXPECT_EQ(points, (Paths{"/", "/home/me", "/home/u"}));
}
