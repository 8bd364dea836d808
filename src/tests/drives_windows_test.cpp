/*
 * Checks the Windows drive list on the running machine, and that the per-user data folder is an
 * absolute path ending in the application's name. The list must hold C:\, and the sizes are tested
 * for consistency because their values differ per machine.
 */
#include <gtest/gtest.h>

#include "app/drives.hpp"
#include "platform/windows/win_paths_windows.hpp"

namespace tallyroot {
namespace {

TEST(DrivesWindows, ListTheSystemDriveSortedWithTheirSizes) {
  const auto drives = list_drives();
  bool system = false;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const Drive& d = drives[i];
    system |= d.path == "C:\\";
    EXPECT_EQ(d.path.back(), '\\') << d.path;
    EXPECT_GT(d.total, 0u) << d.path;
    EXPECT_LE(d.free, d.total) << d.path;
    // Windows keeps no space aside: what is not free is in use.
    EXPECT_EQ(d.used + d.free, d.total) << d.path;
    EXPECT_EQ(d.reserved, 0u) << d.path;
    EXPECT_EQ(d.label.find('\0'), std::string::npos) << d.path;
    if (i > 0) {
      // Strictly less, so a drive listed twice fails here too, not just a wrong order.
      EXPECT_LT(drives[i - 1].path, d.path);
    }
  }
  EXPECT_TRUE(system);
}

TEST(DataFolderWindows, IsTheApplicationsFolderInLocalAppData) {
  const std::string folder = windows_platform::local_data_folder("tallyroot");
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.ends_with("\\tallyroot")) << folder;
  EXPECT_EQ(windows_platform::root_length(folder) > 0, true) << folder;
}

}  // namespace
}  // namespace tallyroot
