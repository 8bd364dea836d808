// Feeds the command dispatcher arbitrary command names and argument texts.
// An input is the command name, a newline, then the arguments; without a
// newline the whole input is the name and the arguments are empty. An input
// that starts with '{' is a whole bridge request instead, as the window and
// the browser mode receive it ({"command":…,"args":…}), and goes through the
// host's request parser first.
//
// Every call must answer either JSON that parses or a non-empty UTF-8 error
// text. The scan is replaced by one that builds a small tree in memory, rooted
// at a path that does not exist, so no input walks or changes the disk.
// open_scan may read a file; export_scan is not called.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "host/dispatch.hpp"
#include "scanned.hpp"
#include "utf8.hpp"

namespace {

using namespace tallyroot;

constexpr const char* kRoot = "/nonexistent-tallyroot-fuzz";

void set_names(ScannedDir& dir, const std::string& names) {
  dir.names.reset(new char[names.size()]);
  names.copy(dir.names.get(), names.size());
}

// A small tree with nested folders, an empty file and a name that is not UTF-8.
// A folder's name buffer holds its files' names, then its subfolders' names.
Tree sample_tree(const std::string& root_name) {
  ScannedDir deeper;
  deeper.name_offset = 5;
  deeper.name_length = 6;

  ScannedDir sub;
  set_names(sub, "a.jpgdeeper");
  sub.files.emplace_back(700, 1600000000, 5, false);
  sub.subdirs.push_back(std::move(deeper));

  ScannedDir root;
  const std::string files = "video.mkvnotes.txtb\xff\xfe.pngempty";
  set_names(root, files + "sub");
  root.files.emplace_back(9000, 1700000000, 9, false);
  root.files.emplace_back(120, 0, 9, false);
  root.files.emplace_back(300, 5, 7, false);
  root.files.emplace_back(0, 5, 5, false);
  sub.name_offset = static_cast<std::uint32_t>(files.size());
  sub.name_length = 3;
  root.subdirs.push_back(std::move(sub));
  return build_tree(std::move(root), root_name);
}

ScanOutcome fake_scan(const std::string& path, ScanState& state) {
  state.set_current(path);
  state.dirs = 1;
  if (path != kRoot) return ScanOutcome{};
  return ScanOutcome{ScanStatus::finished, sample_tree(path)};
}

class NullSink : public EventSink {
 public:
  void emit(std::string_view, std::string payload) override {
    if (!nlohmann::json::accept(payload)) __builtin_trap();
  }
};

std::shared_ptr<AppState> g_app;
Commands* g_commands = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the trash and the home of this process away from the real ones.
  std::string dir = (std::filesystem::temp_directory_path() / "tallyroot-fuzz-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  g_app = std::make_shared<AppState>();
  g_app->scan = fake_scan;
  install_tree(*g_app, sample_tree(kRoot), 0);
  // Snapshots of the scans go to the private data folder too.
  g_commands = new Commands(g_app, std::make_shared<NullSink>(), HostFacilities{nullptr, dir + "/data/tallyroot"});
  return 0;
}

// export_scan writes wherever its path says: it is left out, so that no input
// writes files.
tallyroot::Reply call(std::string_view command, std::string_view args) {
  if (command == "export_scan") return tallyroot::Reply{false, "left out"};
  return g_commands->call(command, args);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string command;
  Reply reply;
  if (!input.empty() && input.front() == '{') {
    reply = host::dispatch_request(
        [&command](std::string_view c, std::string_view a) {
          command = c;
          return call(c, a);
        },
        input);
  } else {
    const auto newline = input.find('\n');
    command = input.substr(0, newline);
    const std::string_view args = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    reply = call(command, args);
  }
  if (reply.ok) {
    if (!nlohmann::json::accept(reply.text)) __builtin_trap();
  } else if (reply.text.empty() || !is_valid_utf8(reply.text)) {
    __builtin_trap();
  }
  // A started scan ends within one progress pause; wait, so that threads do
  // not pile up across inputs.
  if (command == "start_scan") g_app->threads.wait_idle(std::chrono::seconds(10));
  return 0;
}
