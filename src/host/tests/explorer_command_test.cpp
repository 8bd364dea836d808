// The command line that shows an item in the Windows file manager, and the
// folder opened when it cannot start.

#include "host/explorer_command.hpp"

#include <gtest/gtest.h>

namespace {

using tallyroot::host::explorer_select_command;
using tallyroot::host::parent_folder;

// Spaces, commas, percent signs and shell characters stay as they are, without escaping. A
// backslash just before the closing quote, as in `D:\`, is not doubled either.
TEST(ExplorerCommand, PutsThePathVerbatimBetweenQuotes) {
  const struct {
    const wchar_t* path;
    const wchar_t* line;
  } cases[] = {
      {L"C:\\Users\\an\\film.mkv", L"explorer.exe /select,\"C:\\Users\\an\\film.mkv\""},
      {L"C:\\met spatie\\a,b;c.txt", L"explorer.exe /select,\"C:\\met spatie\\a,b;c.txt\""},
      {L"\\\\server\\share\\x", L"explorer.exe /select,\"\\\\server\\share\\x\""},
      {L"D:\\", L"explorer.exe /select,\"D:\\\""},
      {L"C:\\caf\u00e9 %PATH% ^&|<>", L"explorer.exe /select,\"C:\\caf\u00e9 %PATH% ^&|<>\""},
  };
  for (const auto& c : cases) {
    auto line = explorer_select_command(c.path);
    ASSERT_TRUE(line) << testing::PrintToString(std::wstring(c.path));
    EXPECT_EQ(*line, c.line);
  }
}

TEST(ExplorerCommand, RefusesAPathThatCouldEndTheQuotes) {
  // A quote inside the path would close the quoted part early, and what follows, such as
  // `/root,C:\Windows`, would be read as a further argument. An empty path is refused too.
  for (const wchar_t* path : {L"C:\\a\" /root,C:\\Windows", L"\"", L"C:\\x\"", L""})
    EXPECT_FALSE(explorer_select_command(path)) << testing::PrintToString(std::wstring(path));
}

// A trailing backslash does not count as a level, so `C:\a\b\` gives `C:\a`. A drive root, a
// network share and a bare name have no parent and give an empty string.
TEST(ExplorerCommand, FindsTheParentFolder) {
  const struct {
    const wchar_t* path;
    const wchar_t* parent;
  } cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a"},  {L"C:\\a", L"C:\\"},          {L"C:\\a\\b\\", L"C:\\a"},
      {L"C:\\", L""},               {L"\\\\srv\\share\\a", L"\\\\srv\\share"},
      {L"\\\\srv\\share", L""},     {L"name", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << testing::PrintToString(std::wstring(c.path));
}

}  // namespace
