// The documents folder the save dialog starts in: user-dirs.dirs as
// xdg-user-dir reads it, and the home folder where it names none.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/commands.hpp"
#include "app/user_folders.hpp"
#include "platform/linux/paths_linux.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using linux_platform::xdg_documents_dir;

// Calls the parser directly with the file's text and a home of /home/v, so no row touches the disk
// or the environment. std::nullopt means the text names no usable folder, and falling back to home
// is left to documents_folder.
TEST(UserFolders, TheDocumentsLineIsReadAsXdgUserDirReadsIt) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<std::string> want;
  };
  // The texts carry two layers of escaping. In the escaped row the parser sees a\"b\\c between the
  // quotes and must answer a"b\c. The absolute row also pins that a closing slash is dropped:
  // /srv/docs/ becomes /srv/docs.
  const Case cases[] = {
      {"below home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documenten\"\n", "/home/v/Documenten"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/srv/docs"},
      {"escaped quote and backslash", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\\\\c\"", "/home/v/a\"b\\c"},
      {"the last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/one\"\nXDG_DOCUMENTS_DIR=\"$HOME/two\"", "/home/v/two"},
      {"a comment", "# XDG_DOCUMENTS_DIR=\"$HOME/no\"\n", std::nullopt},
      {"turned off: the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},
      {"relative", "XDG_DOCUMENTS_DIR=\"Documents\"", std::nullopt},
      {"another variable's name", "XDG_DOCUMENTS_DIRX=\"$HOME/x\"", std::nullopt},
      {"$HOMEWORK is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEWORK\"", std::nullopt},
      {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/x", std::nullopt},
      {"unclosed", "XDG_DOCUMENTS_DIR=\"$HOME/x", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xdg_documents_dir(c.text, "/home/v"), c.want);
  }
}

class DocumentsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before setenv replaces the value, since the pointer from getenv may not
    // outlive that change.
    old_home = std::getenv("HOME");
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // Only the folder is made, without user-dirs.dirs in it, which is the state the first
    // expectation needs.
    std::filesystem::create_directories(dir / "config");
  }
  void TearDown() override {
    setenv("HOME", old_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  TempDir dir;
  std::string old_home;
};

// The steps build on each other's files, so their order matters.
TEST_F(DocumentsFolder, TheNamedFolderWhereItExistsElseHome) {
  EXPECT_EQ(documents_folder(), dir.path()) << "no user-dirs.dirs";
  write_file(dir / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(documents_folder(), dir.path()) << "named but not there";
  std::filesystem::create_directories(dir / "Docs");
  EXPECT_EQ(documents_folder(), dir / "Docs");
  // A pipe in place of the file is not waited on.
  std::filesystem::remove(dir / "config/user-dirs.dirs");
  // A plain blocking open of a pipe that has no writer would hang, so getting an answer here at
  // all is part of the check.
  ASSERT_EQ(mkfifo((dir / "config/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(documents_folder(), dir.path());
  std::filesystem::remove(dir / "config/user-dirs.dirs");
  // With a readable file back in place, the next answer depends on Docs alone.
  write_file(dir / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  // A file in its place is no folder to save in.
  std::filesystem::remove(dir / "Docs");
  write_file(dir / "Docs", "x");
  EXPECT_EQ(documents_folder(), dir.path());

  auto app = std::make_shared<AppState>();
  Commands commands{app, std::make_shared<RecordingSink>(), {}};
  EXPECT_EQ(commands.call("get_documents_folder", "{}").text, quote(dir.path()));
  // A relative HOME gives no folder at all, neither as the base of $HOME/Docs nor as the fallback,
  // and the command turns that into a JSON null.
  setenv("HOME", "relative/home", 1);
  EXPECT_EQ(documents_folder(), std::nullopt);
  EXPECT_EQ(commands.call("get_documents_folder", "{}").text, "null");
}

}  // namespace
}  // namespace tallyroot
