#pragma once
// What the window suites share: the private Xvfb and this program's own
// path (set by main), spinning the main loop until a condition holds, running
// a script in the page, windows on a fake or a real command surface, and
// probes: this program run again as a window of its own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/command_surface.hpp"
#include "host/window_linux.hpp"
#include "host/tests/xvfb_linux.hpp"

namespace window_test {

namespace fs = std::filesystem;
using nlohmann::json;
using tallyroot::Reply;
using namespace tallyroot::host;

extern test_support::Xvfb* xvfb;
extern const char* self_path;
extern double process_start_ms;  // wall clock at main(), for the probe's timings
extern fs::path opened_record;   // what the stand-in default browser was asked to open

// Spins the main loop until `done` or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

struct JsResult {
  bool done = false;
  std::string json;   // the value as JSON
  std::string error;  // exception text
};

// Runs an async function body in the page's world and returns its result.
JsResult run_js(WebKitWebView* view, const std::string& body,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// Saves what the view shows as a PNG (for looking at, not for comparing).
void save_snapshot(WebKitWebView* view, const std::string& file);

struct OpenWindow {
  std::unique_ptr<DesktopWindow> window;
  bool loaded = false;
  int loads = 0;
  std::string fatal;

  OpenWindow(Dispatch dispatch, std::shared_ptr<WindowEvents> events, WindowOptions options) {
    options.quit_on_close = false;
    window = std::make_unique<DesktopWindow>(std::move(dispatch), std::move(events), std::move(options));
    window->on_loaded([this] {
      loaded = true;
      ++loads;
    });
    window->on_fatal([this](const std::string& why) { fatal = why; });
    spin_until([this] { return loaded || !fatal.empty(); });
  }
  WebKitWebView* view() const { return window->view(); }
};

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tallyroot-window-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb->available()) GTEST_SKIP() << xvfb->why_not();
  }
  WindowOptions options() {
    WindowOptions o;
    o.data_dir = (dir_.path() / "data").string();
    o.cache_dir = (dir_.path() / "cache").string();
    return o;
  }
  TempDir dir_;
};

Dispatch fake_dispatch(std::shared_ptr<WindowEvents> events, std::vector<std::string>* calls);

// A window on fake_dispatch, with the events it sends and the calls it records.
struct FakeWindow {
  std::shared_ptr<WindowEvents> events = std::make_shared<WindowEvents>();
  std::vector<std::string> calls;
  OpenWindow window;
  explicit FakeWindow(WindowOptions o) : window(fake_dispatch(events, &calls), events, std::move(o)) {}
};

// Runs this program again as a probe: a window on DATA_DIR that runs one
// script after the page has loaded and prints its result. A failed probe
// answers its exit status and what it wrote on standard error.
std::string probe(const fs::path& data_dir, const std::string& body);

// A probe that stays open after its script until SIGNAL reaches it; its
// exit status (-signal when the signal ended it) and what it printed.
std::pair<int, std::string> probe_until(const fs::path& data_dir, const std::string& body, int signal);

}  // namespace window_test
