// The window suites' program, under a private Xvfb: the suites, or, run
// again by them, a probe (a window that runs one script and prints its result).

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>

#include "host/program.hpp"

#include "host/tests/window_fixture_linux.hpp"

using namespace window_test;

namespace {

// Probe options after the data folder: `--drive FOLDER` makes FOLDER the
// only drive the page lists (so that a script can scan it through the home
// screen), `--snapshot FILE` saves what the window shows once the script ends,
// `--start FOLDER` names FOLDER as the program's command line does (the page
// scans it at once) and writes, on standard error, when each command first
// came ("probe-command NAME MS", in ms since the probe started).
struct ProbeExtras {
  std::string drive;
  std::string snapshot;
  std::string start;
};

double since_start_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count() -
         process_start_ms;
}

// Notes the first arrival of every command on standard error.
Dispatch noting_commands(Dispatch next) {
  auto seen = std::make_shared<std::set<std::string, std::less<>>>();
  auto lock = std::make_shared<std::mutex>();
  return [next = std::move(next), seen, lock](std::string_view command, std::string_view args) {
    {
      std::lock_guard hold(*lock);
      if (seen->emplace(command).second)
        std::fprintf(stderr, "probe-command %.*s %.0f\n", static_cast<int>(command.size()), command.data(),
                     since_start_ms());
    }
    return next(command, args);
  };
}

std::string drive_list(const std::string& folder) {
  return json::array({{{"path", folder}, {"label", fs::path(folder).filename().string()}, {"total", 0}, {"free", 0},
                       {"used", 0}, {"reserved", 0}, {"removable", false}}})
      .dump();
}

int run_probe(const char* data_dir, bool until_signal, const ProbeExtras& extras = {}) {
  std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  if (until_signal) close_on_stop_signals([] { gtk_main_quit(); });
  auto events = std::make_shared<WindowEvents>();
  auto surface = std::make_shared<tallyroot::CommandSurface>(events, tallyroot::HostFacilities{});
  WindowOptions o;
  o.data_dir = data_dir;
  o.cache_dir = std::string(data_dir) + "-cache";
  int status = 0;
  {
    const std::string drives = extras.drive.empty() ? "" : drive_list(extras.drive);
    Dispatch dispatch = [surface, drives](std::string_view c, std::string_view a) {
      if (!drives.empty() && c == "list_drives") return tallyroot::Reply{true, drives};
      return surface->call(c, a);
    };
    if (!extras.start.empty()) {
      dispatch = noting_commands(tallyroot::host::with_start(surface.get(), extras.start, std::nullopt));
      std::fprintf(stderr, "probe-command window %.0f\n", since_start_ms());
    }
    OpenWindow w(std::move(dispatch), events, o);
    if (!extras.start.empty()) std::fprintf(stderr, "probe-command loaded %.0f\n", since_start_ms());
    if (!w.loaded) return 4;
    JsResult r = run_js(w.view(), "window.__probeStart = " + std::to_string(process_start_ms) + ";\n" + body,
                        std::chrono::minutes(3));
    if (!r.error.empty()) {
      std::fprintf(stderr, "probe: %s\n", r.error.c_str());
      status = 5;
    } else {
      std::printf("%s\n", r.json.c_str());
      std::fflush(stdout);
    }
    if (!extras.snapshot.empty()) save_snapshot(w.view(), extras.snapshot);
    if (until_signal && status == 0) {
      // Stays open, as the program does, until a stop signal closes it.
      std::fflush(stdout);
      gtk_main();
    }
  }
  finish_window_session();  // and then ends as the program does
  std::fflush(stdout);
  std::_Exit(status);
}

// The X server is started only when tests run, not when they are listed.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = std::make_unique<test_support::SessionBus>();
    xvfb = new test_support::Xvfb;
  }
  void TearDown() override {
    delete xvfb;
    xvfb = nullptr;
    bus_.reset();
  }

 private:
  std::unique_ptr<test_support::SessionBus> bus_;
};

}  // namespace

int main(int argc, char** argv) {
  process_start_ms =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  self_path = argv[0];
  setenv("NO_AT_BRIDGE", "1", 1);
  if (argc >= 3 && std::string(argv[1]) == "--probe") {
    ProbeExtras extras;
    for (int i = 3; i + 1 < argc; i += 2) {
      if (std::string(argv[i]) == "--drive") extras.drive = argv[i + 1];
      if (std::string(argv[i]) == "--snapshot") extras.snapshot = argv[i + 1];
      if (std::string(argv[i]) == "--start") extras.start = argv[i + 1];
    }
    return run_probe(argv[2], false, extras);
  }
  if (argc == 3 && std::string(argv[1]) == "--probe-until-signal") return run_probe(argv[2], true);
  ::testing::InitGoogleTest(&argc, argv);
  // A default browser of our own for http, https, mailto and tel, so that no
  // real one is started and the test sees what would have been opened.
  char pattern[] = "/tmp/tallyroot-apps-XXXXXX";
  fs::path apps_root = mkdtemp(pattern);
  fs::create_directories(apps_root / "share" / "applications");
  fs::create_directories(apps_root / "config");
  opened_record = apps_root / "opened.txt";
  fs::path handler = apps_root / "browser.sh";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_record.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream(apps_root / "share" / "applications" / "test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << handler.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n";
  std::ofstream(apps_root / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
      << "x-scheme-handler/https=test-browser.desktop\nx-scheme-handler/mailto=test-browser.desktop\n"
      << "x-scheme-handler/tel=test-browser.desktop\n";
  setenv("XDG_DATA_HOME", (apps_root / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (apps_root / "config").c_str(), 1);
  ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
  int status = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(apps_root, ec);
  return status;
}
