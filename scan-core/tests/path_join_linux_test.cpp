/*
 * Checks how joined_path joins a folder and a name on Linux: a slash is added unless the folder
 * already ends in one, so an empty folder gives "/x" and "C:" is plain text.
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
      {"/", "etc", "/etc"},         {"/home/ann", "x", "/home/ann/x"}, {"/home/ann/", "x", "/home/ann/x"},
      {"", "x", "/x"},              {"/a", "b/c", "/a/b/c"},           {"/a", "", "/a/"},
      {"C:", "x", "C:/x"},          {"/a\\", "x", "/a\\/x"},  // a backslash is a name's byte here
  };
  for (const Case& c : cases) EXPECT_EQ(joined_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}
