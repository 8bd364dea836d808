/*
 * Checks which mount points a mountinfo table gives below a chosen folder, and how the octal
 * escapes in its paths are undone. A case holds a root, the table's text and paths to probe;
 * mounts_of builds the MountPoints from the first two, walks each probe down from the root, and
 * returns the probes that are mounts, in probe order.
 */
#include "mount_points.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyroot;

namespace {

// The mount points found, as paths below the root.
std::vector<std::string> mounts_of(std::string_view root, std::string_view mountinfo, std::vector<std::string> probe) {
  const MountPoints m = mount_points_below(root, mountinfo);
  std::vector<std::string> found;
  for (const std::string& path : probe) {
    MountPoints::Place at = m.root();
    std::size_t start = 0;
    // The <= lets the last component through and gives an empty path one step with an empty name.
    // For "home/me" slash is 4, then 7, the length; start becomes 8 and the loop ends.
    while (start <= path.size()) {
      const std::size_t slash = std::min(path.find('/', start), path.size());
      at = m.below(at, std::string_view(path).substr(start, slash - start));
      start = slash + 1;
    }
    if (m.is_mount(at)) found.push_back(path);
  }
  // Probes alone would not show an extra mount point, so the total must match too.
  EXPECT_EQ(m.size(), found.size()) << "mount points found that were not probed";
  return found;
}

using Paths = std::vector<std::string>;

}  // namespace

TEST(MountPoints, FromMountinfo) {
  // Mount 34 comes last and sits on /home/me, so it hides 31 and 32, which lie below that folder.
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
  const Case cases[] = {
      {"below the whole system", "/", base, {"proc", "home/me", "home/mead", "home/me/disk", "home"},
       {"proc", "home/me", "home/mead"}},
      {"a later mount on an ancestor covers the ones below it", "/home", base,
       {"me", "mead", "me/bind target", "me/disk"}, {"me", "mead"}},
      {"only strictly below the root, not a sibling sharing its prefix", "/home/me",
       base.substr(0, base.find("34 22")), {"bind target", "disk", "ad", ""}, {"bind target", "disk"}},
      {"escapes are undone", "/home/me", "40 22 8:1 / /home/me/a\\134b\\011c\\012d - ext4 /dev/x rw\n",
       {"a\\b\tc\nd"}, {"a\\b\tc\nd"}},
      {"a mount stacked on the same point stays visible", "/m",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n50 22 0:40 / /m/x rw - tmpfs t rw\n51 50 0:41 / /m/x rw - tmpfs t rw\n",
       {"x"}, {"x"}},
      {"malformed lines are skipped", "/", "garbage\n\n1 2 3 4\n60 22 8:1 / relative rw - ext4 /dev/x rw\n",
       {"relative"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mounts_of(c.root, c.text, c.probe), c.expected) << c.what;
}

TEST(MountPoints, UnescapeLeavesOtherBackslashesAlone) {
  EXPECT_EQ(unescape_mountinfo("a\\040b"), "a b");
  // An escape needs three octal digits: here one is missing, below 8 is no octal digit, and octal
  // 400 is 256, more than a byte holds.
  EXPECT_EQ(unescape_mountinfo("a\\04"), "a\\04");
  EXPECT_EQ(unescape_mountinfo("a\\089"), "a\\089");
  EXPECT_EQ(unescape_mountinfo("\\400"), "\\400");
}
