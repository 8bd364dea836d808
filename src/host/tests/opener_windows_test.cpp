// What the Windows opener refuses before it starts anything.

#include "host/opener.hpp"

#include <gtest/gtest.h>

namespace {

using tallyroot::host::is_openable_url;
using tallyroot::host::open_url;
using tallyroot::host::reveal_in_file_manager;

TEST(WindowsOpener, RefusesPathsItCannotShowSafely) {
  // A quote would end explorer's quoted argument early; the rest of the path
  // would become arguments of its own.
  auto quoted = reveal_in_file_manager("C:\\a\" /root,C:\\Windows\\x");
  ASSERT_TRUE(quoted);
  EXPECT_NE(quoted->find("aanhalingsteken"), std::string::npos) << *quoted;
  for (const char* path : {"", "relative\\file.txt", "\\no-drive", "C:no-backslash"})
    EXPECT_EQ(reveal_in_file_manager(path), std::optional<std::string>("ongeldig pad")) << path;
}

TEST(WindowsOpener, OpensTheFourSchemesOnly) {
  for (const char* url : {"https://example.org/a?b=c", "HTTP://example.org", "mailto:a@example.org", "tel:+3112345"})
    EXPECT_TRUE(is_openable_url(url)) << url;
  for (const char* url : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "C:\\Windows\\notepad.exe",
                          "ms-settings:", "https://a b", "https://a\n", "://x", "", "http"})
    EXPECT_FALSE(is_openable_url(url)) << url;
  EXPECT_EQ(open_url("file:///C:/Windows/System32/calc.exe"), std::optional<std::string>("adres niet toegestaan"));
}

}  // namespace
