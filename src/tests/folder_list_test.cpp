/*
 * Checks the folder browser, through the list_folders command and by calling list_subfolders
 * directly to choose a small cap. Each test fills its own temporary folder and compares the answer
 * with what was put there: which entries are listed, in what order, and when the list says there
 * is more. The last test follows a name that is not valid UTF-8 from its displayed form back to
 * the folder on disk, for listing and for a scan.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/folder_list.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

class FolderListTest : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(app->threads.wait_idle(30s)); }

  // The path must be valid UTF-8, because dump() throws on other bytes. A folder with a raw name
  // is therefore asked for by its shown form.
  json list(const std::string& path) {
    const Reply r = commands.call("list_folders", json{{"path", path}}.dump());
    EXPECT_TRUE(r.ok) << path << " -> " << r.text;
    return r.ok ? json::parse(r.text) : json();
  }
  // Takes the argument text itself instead of a path, so that tests can also send a wrong type or
  // an empty object.
  std::string refusal(const std::string& args) {
    const Reply r = commands.call("list_folders", args);
    EXPECT_FALSE(r.ok) << args << " -> " << r.text;
    return r.text;
  }

  // Declared first and so destroyed last, after the commands and the state that work on it.
  TempDir dir;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
};

#ifndef _WIN32
// Symbolic links and names that differ only in case.
TEST_F(FolderListTest, ListsOnlyFoldersAndLinksToThemByName) {
  fs::create_directories(dir / "beta/inner");
  fs::create_directories(dir / "Alpha");
  fs::create_directories(dir / "alpha");
  write_file(dir / "file.txt", "x");
  fs::create_symlink(dir / "beta", dir / "to-beta");
  fs::create_symlink(dir / "file.txt", dir / "to-file");
  fs::create_symlink(dir / "gone", dir / "dangling");

  const json answer = list(dir.path());
  EXPECT_EQ(answer["path"], dir.path());
  EXPECT_EQ(answer["more"], false);
  // Sorted by bytes, so capitals come first. The plain file, the link to a file and the link to
  // nothing are absent.
  EXPECT_EQ(answer["folders"], json::parse(R"([
    {"name":"Alpha","link":false,"exact":true},
    {"name":"alpha","link":false,"exact":true},
    {"name":"beta","link":false,"exact":true},
    {"name":"to-beta","link":true,"exact":true}])"));
  EXPECT_EQ(list(dir / "to-beta")["folders"], json::parse(R"([{"name":"inner","link":false,"exact":true}])"));
  // A folder without sub-folders gives an empty array, not an error.
  EXPECT_EQ(list(dir / "beta/inner")["folders"], json::array());
  // Reading changes nothing.
  EXPECT_TRUE(fs::exists(dir / "file.txt"));
}

#endif
TEST_F(FolderListTest, CapsTheListAndSaysSo) {
  for (const char* name : {"d0", "d1", "d2", "d3", "d4"}) fs::create_directories(dir / name);
  const FolderListOutcome outcome = list_subfolders(dir.path(), 3);
  ASSERT_TRUE(outcome.listing);
  ASSERT_EQ(outcome.listing->folders.size(), 3u);
  EXPECT_EQ(outcome.listing->folders[2].name, "d2");
  EXPECT_TRUE(outcome.listing->more);
  // Exactly as many folders as the cap: "more" means that something was left out, not that the cap
  // was reached.
  EXPECT_EQ(list_subfolders(dir.path(), 5).listing->more, false);
}

#ifndef _WIN32
// Permissions and special files of POSIX systems.
TEST_F(FolderListTest, AnswersErrorsAsText) {
  write_file(dir / "file.txt", "x");
  EXPECT_EQ(refusal(json{{"path", dir / "missing"}}.dump()), "niet gevonden");
  EXPECT_EQ(refusal(json{{"path", dir / "file.txt"}}.dump()), "niet gevonden");
  EXPECT_EQ(refusal(json{{"path", ""}}.dump()), "niet gevonden");
  // Built by hand so that the JSON reader turns the escape into a zero byte inside the path. The
  // whole path has to be refused; a C call would stop at that byte and see just the existing
  // folder before it.
  EXPECT_EQ(refusal(R"({"path":")" + dir.path() + R"(\u0000/etc"})"), "niet gevonden");
  EXPECT_NE(refusal(R"({"path":7})").find("\"path\""), std::string::npos);
  EXPECT_NE(refusal("{}").find("list_folders"), std::string::npos);
  // Root passes permission checks, so a folder with mode 0 would still open for it.
  if (geteuid() != 0) {
    fs::create_directories(dir / "closed");
    chmod((dir / "closed").c_str(), 0);
    EXPECT_EQ(refusal(json{{"path", dir / "closed"}}.dump()), "geen toegang");
  }
}

// Asked for files, the listing adds the regular files (and links to them),
// sorted and capped like the folders; without the flag it has no files key.
#endif
#ifndef _WIN32
// Permissions and special files of POSIX systems.
TEST_F(FolderListTest, ListsRegularFilesWhenAskedFor) {
  fs::create_directories(dir / "sub");
  write_file(dir / "b.json", "[]");
  write_file(dir / "A.json", "[]");
  write_file(dir / "caf\xe9.json", "[]");
  fs::create_symlink(dir / "b.json", dir / "to-b");
  fs::create_symlink(dir / "gone", dir / "dangling");
  // A named pipe exists but is not a regular file, so it must be missing from the list, as must
  // the dangling link.
  mkfifo((dir / "pipe").c_str(), 0600);

  EXPECT_FALSE(list(dir.path()).contains("files"));
  const Reply r = commands.call("list_folders", json{{"path", dir.path()}, {"files", true}}.dump());
  ASSERT_TRUE(r.ok) << r.text;
  const json answer = json::parse(r.text);
  EXPECT_EQ(answer["folders"], json::parse(R"([{"name":"sub","link":false,"exact":true}])"));
  // "exact" is false where the shown name differs from the bytes on disk, here for the file with
  // the stray 0xE9.
  EXPECT_EQ(answer["files"], json::parse(R"([
    {"name":"A.json","exact":true},
    {"name":"b.json","exact":true},
    {"name":"caf\ufffd.json","exact":false},
    {"name":"to-b","exact":true}])"));
  EXPECT_EQ(answer["more"], false);

  // The cap holds for each list separately: two of the four files are kept, the single folder is
  // complete, and "more" is true because of the files alone.
  const FolderListOutcome capped = list_subfolders(dir.path(), 2, true);
  ASSERT_TRUE(capped.listing && capped.listing->files);
  EXPECT_EQ(capped.listing->files->size(), 2u);
  EXPECT_EQ(capped.listing->folders.size(), 1u);
  EXPECT_TRUE(capped.listing->more);
  EXPECT_NE(refusal(json{{"path", dir.path()}, {"files", "yes"}}.dump()).find("\"files\""), std::string::npos);
}

// A name that is not valid UTF-8 is shown with U+FFFD; that shown form still
// leads into the folder, for listing and for a scan.
#endif
#ifndef _WIN32
// Permissions and special files of POSIX systems.
TEST_F(FolderListTest, ReachesANameThatIsNotValidUtf8ThroughItsShownForm) {
  const std::string raw = dir / "caf\xe9";
  fs::create_directories(raw + "/inside");
  write_file(raw + "/inside/data.bin", std::string(100, 'x'));
  const json answer = list(dir.path());
  ASSERT_EQ(answer["folders"].size(), 1u);
  EXPECT_EQ(answer["folders"][0]["exact"], false);
  const std::string shown = answer["folders"][0]["name"];
  EXPECT_EQ(shown, "caf\xEF\xBF\xBD");

  const std::string shown_path = dir.path() + "/" + shown;
  // The shown part lies in the middle of the path; it is swapped for the real name and the rest is
  // kept.
  EXPECT_EQ(resolve_shown_path(shown_path + "/inside"), raw + "/inside");
  EXPECT_EQ(list(shown_path)["folders"], json::parse(R"([{"name":"inside","link":false,"exact":true}])"));

  ASSERT_TRUE(commands.call("start_scan", json{{"path", shown_path}}.dump()).ok);
  // The scan runs in the background, so its events are read after the sink has seen the closing
  // one.
  ASSERT_TRUE(sink->wait_closing());
  const auto done = sink->named("scan-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(json::parse(done[0].payload)["files"], 1);

  // Two names with the same shown form: neither is taken for the other.
  fs::create_directories(dir / "caf\xe8");
  // Both 0xE8 and 0xE9 are shown as U+FFFD, so the shown name now fits two folders. The path comes
  // back unchanged, and as no folder has that literal name, listing it finds nothing.
  EXPECT_EQ(resolve_shown_path(shown_path), shown_path);
  EXPECT_EQ(refusal(json{{"path", shown_path}}.dump()), "niet gevonden");
}

#endif
}  // namespace
}  // namespace tallyroot
