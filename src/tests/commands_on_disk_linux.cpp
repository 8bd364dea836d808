/*
 * Lays out a small folder tree before a test, points HOME into it and undoes both HOME and the
 * trash afterwards. In between, a test can turn a path into a node id through the commands
 * themselves and take a snapshot of the disk.
 */
#include "tests/commands_on_disk_linux.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace tallyroot::testing_support {

using namespace std::chrono_literals;
using nlohmann::json;

void CommandsOnDisk::SetUp() {
  write_file(dir / "big.bin", std::string(5000, 'b'));
  write_file(dir / "docs/a.txt", std::string(300, 'a'));
  write_file(dir / "docs/b.txt", std::string(200, 'c'));
  write_file(dir / "docs/inner/c.txt", std::string(101, 'd'));
  write_file(dir / "keep/k.txt", std::string(57, 'k'));
  old_home_ = std::getenv("HOME");
  setenv("HOME", (dir / home_).c_str(), 1);
}

void CommandsOnDisk::TearDown() {
  setenv("HOME", old_home_.c_str(), 1);
  // Background work has to end before the trash is removed, or a running job could still write
  // there.
  EXPECT_TRUE(app->threads.wait_idle(30s));
  fs::remove_all(home_trash());
}

std::string CommandsOnDisk::home_trash() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

NodeId CommandsOnDisk::id_of(const std::string& relative) {
  NodeId at = 0;
  std::size_t pos = 0;
  // One name per round: "docs/inner/c.txt" gives docs, inner and c.txt, then pos is 17, past the
  // size of 16. Only the first 2000 children of a folder are searched.
  while (pos <= relative.size()) {
    std::size_t end = relative.find('/', pos);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(pos, end - pos);
    pos = end + 1;
    const auto kids =
        json::parse(call("get_children", R"({"id":)" + std::to_string(at) + R"(,"offset":0,"limit":2000})").text);
    bool found = false;
    for (const auto& k : kids) {
      if (k["name"] == part) {
        at = k["id"];
        found = true;
      }
    }
    if (!found) return kNoNode;
  }
  return at;
}

std::map<std::string, std::string> CommandsOnDisk::disk() const {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
    const std::string p = it->path().string();
    // Links are tested first because is_directory() follows them and would record a link to a
    // folder as "folder".
    if (it->is_symlink()) {
      out[p] = "link to " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else {
      out[p] = it->is_directory() ? "folder" : read_file(p);
    }
  }
  return out;
}

}  // namespace tallyroot::testing_support
