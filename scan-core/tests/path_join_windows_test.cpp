/*
 * Checks how joined_path joins on Windows: a backslash is added unless the folder ends in a
 * backslash, a slash or a drive's colon, and separators already there keep their form.
 */
#include "path_join.hpp"

#include <gtest/gtest.h>

using namespace tallyroot;

TEST(PathJoin, OneSeparatorBetweenFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\", "Users", "C:\\Users"},
      {"C:\\Users", "ann", "C:\\Users\\ann"},
      {"C:/Users/", "ann", "C:/Users/ann"},
      {"C:", "x", "C:x"},  // relative to the drive's current folder, as the system reads "C:"
      {"\\\\server\\share", "x", "\\\\server\\share\\x"},
      {"", "x", "\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}
