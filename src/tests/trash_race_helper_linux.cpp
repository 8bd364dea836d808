// A helper for the trash suites that need more than one local user; the
// suite runs it as each of them through runuser.
//
//   trash_race_helper swap FOLDER A B STOP
//     Exchanges FOLDER/A and FOLDER/B (renameat2 RENAME_EXCHANGE) over and
//     over, until the file STOP exists (or two minutes have passed).
//   trash_race_helper trash FOLDER DATA_HOME
//     Scans FOLDER with its trash at DATA_HOME/Trash, then moves every item
//     of FOLDER to the trash through trash_items, one call per item, and
//     takes the last move back with undo_trash. Exits 0 when every call
//     answered that it did its part; names each one that did not.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/test_support.hpp"

namespace {

using namespace tallyroot;
using nlohmann::json;

int swap(const char* folder, const char* a, const char* b, const char* stop) {
  const int dir = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::perror(folder);
    return 2;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (unsigned long n = 0;; ++n) {
    // Fails while one of the two is missing; the other user makes hers first.
    renameat2(dir, a, dir, b, RENAME_EXCHANGE);
    if (n % 256 == 0 && (access(stop, F_OK) == 0 || std::chrono::steady_clock::now() > until)) break;
  }
  close(dir);
  return 0;
}

int trash_each(const std::string& folder, const std::string& data_home) {
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("HOME", data_home.c_str(), 1);
  auto app = std::make_shared<AppState>();
  auto sink = std::make_shared<testing_support::RecordingSink>();
  Commands commands{app, sink, {}};
  const Reply started =
      commands.call("start_scan", "{\"path\":" + testing_support::quote(folder) + ",\"apparent\":true}");
  if (!started.ok || !sink->wait_closing() || !app->threads.wait_idle(std::chrono::seconds(60))) {
    std::fprintf(stderr, "the scan did not finish: %s\n", started.text.c_str());
    return 2;
  }
  const auto done = sink->named("scan-done");
  if (done.empty()) {
    std::fprintf(stderr, "the scan failed\n");
    return 2;
  }
  const std::uint64_t scan_id = json::parse(done.back().payload)["scanId"].get<std::uint64_t>();
  const json items = json::parse(commands.call("get_children", R"({"id":0,"offset":0,"limit":1000000})").text);
  int failed = 0;
  for (const json& item : items) {
    json args;
    args["ids"] = json::array({item["id"]});
    args["scanId"] = scan_id;
    const Reply r = commands.call("trash_items", args.dump());
    if (!r.ok || json::parse(r.text)["count"] != 1) {
      std::printf("%s: %s\n", item["name"].get<std::string>().c_str(), r.text.c_str());
      ++failed;
    }
  }
  // The last move comes back out of the same trash.
  const Reply undone = commands.call("undo_trash", "{}");
  if (!undone.ok || undone.text != "1") {
    std::printf("undo_trash: %s\n", undone.text.c_str());
    ++failed;
  }
  std::printf("%zu calls, %d without their item moved\n", items.size(), failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "swap" && argc == 6) return swap(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "trash" && argc == 4) return trash_each(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s swap FOLDER A B STOP | trash FOLDER DATA_HOME\n", argv[0]);
  return 2;
}
