// The desktop window under a private Xvfb: the built-in page under its
// policy, the bridge object, commands, events, local storage across restarts.

#include "host/window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <mutex>
#include <thread>

#include "command_surface.hpp"
#include "host/render_device.hpp"
#include "xvfb.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using tallyroot::Reply;
using namespace tallyroot::host;

namespace {

test_support::Xvfb* xvfb = nullptr;
const char* self_path = nullptr;
double process_start_ms = 0;  // wall clock at main(), for the probe's timings
fs::path opened_record;       // what the stand-in default browser was asked to open

// Spins the main loop until `done` or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct JsResult {
  bool done = false;
  std::string json;   // the value as JSON
  std::string error;  // exception text
};

void on_js_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<JsResult*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    out->error = error ? error->message : "unknown";
    g_clear_error(&error);
  } else {
    if (jsc_value_is_undefined(value)) {
      out->json = "null";
    } else {
      char* text = jsc_value_to_json(value, 0);
      out->json = text ? text : "null";
      g_free(text);
    }
    g_object_unref(value);
  }
  out->done = true;
}

// Runs an async function body in the page's world and returns its result.
JsResult run_js(WebKitWebView* view, const std::string& body,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  JsResult result;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, on_js_done,
                                                 &result);
  if (!spin_until([&] { return result.done; }, limit)) result.error = "timed out";
  return result;
}

// Saves what the view shows as a PNG (for looking at, not for comparing).
void save_snapshot(WebKitWebView* view, const std::string& file) {
  struct Shot {
    bool done = false;
    std::string file;
  } shot{false, file};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Shot*>(data);
        if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          cairo_surface_write_to_png(surface, out->file.c_str());
          cairo_surface_destroy(surface);
        }
        out->done = true;
      },
      &shot);
  spin_until([&] { return shot.done; }, std::chrono::seconds(10));
}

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

Dispatch fake_dispatch(std::shared_ptr<WindowEvents> events, std::vector<std::string>* calls) {
  return [events, calls](std::string_view command, std::string_view args) -> Reply {
    calls->push_back(std::string(command) + " " + std::string(args));
    if (command == "echo") return {true, std::string(args)};
    if (command == "start_scan") {
      std::thread([events] {
        events->emit("scan-progress", R"({"files":1,"dirs":1,"bytes":5,"denied":0,"current":"/x"})");
        events->emit("scan-done", R"({"rootId":0,"path":"/x","size":5,"files":1,"dirs":1,"denied":0,"elapsedMs":1})");
      }).detach();
      return {true, "null"};
    }
    return {false, "kapot"};
  };
}

// A window on fake_dispatch, with the events it sends and the calls it records.
struct FakeWindow {
  std::shared_ptr<WindowEvents> events = std::make_shared<WindowEvents>();
  std::vector<std::string> calls;
  OpenWindow window;
  explicit FakeWindow(WindowOptions o) : window(fake_dispatch(events, &calls), events, std::move(o)) {}
};

TEST_F(Window, LoadsTheBuiltInPageUnderItsPolicy) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;

  JsResult page = run_js(w.view(), R"(
    await new Promise((r) => setTimeout(r, 200));
    const sheets = Array.from(document.styleSheets);
    return { href: location.href, theme: document.documentElement.getAttribute("data-theme"),
             noBackdrop: document.documentElement.classList.contains("no-backdrop"),
             drawnBackdrop: document.querySelectorAll("[data-testid=flat-background]").length,
             rules: sheets.reduce((n, s) => n + s.cssRules.length, 0),
             rendered: document.getElementById("root").childNodes.length,
             foreign: sheets.map((s) => s.href).filter((h) => h && !h.startsWith("tallyroot://app/")) };)");
  ASSERT_EQ(page.error, "");
  json p = json::parse(page.json);
  EXPECT_EQ(p["href"], "tallyroot://app/index.html");
  // The pre-paint inline script ran: its hash is in the policy.
  EXPECT_FALSE(p["theme"].is_null());
  // Painted without compositing, the page is told so (its surfaces then need no backdrop filter).
  EXPECT_EQ(p["noBackdrop"], !tallyroot::host::hardware_rendering_available());
  // and then draws its backdrop once, on a canvas of its own.
  EXPECT_EQ(p["drawnBackdrop"], tallyroot::host::hardware_rendering_available() ? 0 : 1);
  EXPECT_GT(p["rules"], 0);     // the stylesheet came from the built-in assets
  EXPECT_GT(p["rendered"], 0);  // and the main script ran
  JsResult fonts = run_js(w.view(), R"(
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family);)");
  EXPECT_NE(fonts.json.find("Plus Jakarta Sans"), std::string::npos) << fonts.json << fonts.error;
  EXPECT_TRUE(p["foreign"].empty()) << p["foreign"];

  // Any other inline script is refused, and so is a connection anywhere.
  JsResult blocked = run_js(w.view(), R"(
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
    const s = document.createElement("script");
    s.textContent = "window.__injected = true";
    document.head.append(s);
    let fetched = "no";
    try { await fetch("tallyroot://app/index.html"); fetched = "yes"; } catch (e) {}
    await new Promise((r) => setTimeout(r, 100));
    return { injected: window.__injected === true, fetched, violations };)");
  ASSERT_EQ(blocked.error, "");
  json b = json::parse(blocked.json);
  EXPECT_FALSE(b["injected"]);
  EXPECT_EQ(b["fetched"], "no");
  EXPECT_GE(b["violations"].size(), 2u) << b;
}

TEST_F(Window, PaintsWithoutCompositingWhereNoGpuIsThere) {
  auto policy = [this] {
    FakeWindow fake(options());
    return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(fake.window.view()));
  };
  const auto here = policy();
  if (tallyroot::host::hardware_rendering_available())
    EXPECT_NE(here, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  else
    EXPECT_EQ(here, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // GL forced into software counts as no GPU, whatever the machine has.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EXPECT_FALSE(tallyroot::host::hardware_rendering_available());
  EXPECT_EQ(policy(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

TEST(PaintingMode, MarksTheRootOnlyWhenNotComposited) {
  struct Case {
    const char* html;
    bool composited;
    const char* marked;
  };
  const Case cases[] = {
      {"<!doctype html>\n<html lang=\"nl\"><head>", false, "<!doctype html>\n<html class=\"no-backdrop\" lang=\"nl\"><head>"},
      {"<html lang=\"nl\"><head>", true, "<html lang=\"nl\"><head>"},
      {"<html><body>", false, "<html class=\"no-backdrop\"><body>"},
      {"<html lang=\"nl\" class=\"dark\">", false, "<html lang=\"nl\" class=\"no-backdrop dark\">"},
      {"<htmlx>", false, "<htmlx>"},
      {"<head></head>", false, "<head></head>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tallyroot::host::mark_painting_mode(c.html, c.composited), c.marked) << c.html;
}

TEST_F(Window, KeepsItsMinimumSize) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  GtkWindow* window = w.window->window();
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 800);
  EXPECT_STREQ(gtk_window_get_title(window), "Tallyroot");
  gtk_window_resize(window, 300, 200);
  spin_until([] { return false; }, std::chrono::milliseconds(300));
  gtk_window_get_size(window, &width, &height);
  EXPECT_GE(width, 760);
  EXPECT_GE(height, 560);
}

TEST_F(Window, BridgeCarriesCommandsAndFailures) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  JsResult r = run_js(w.view(), R"(
    const host = window.tallyrootHost;
    const echoed = await host.invoke("echo", { id: 7, name: "a\"b\u00e9" });
    let failure = null;
    try { await host.invoke("nope"); } catch (e) { failure = e; }
    let badUrl = null;
    try { await host.openUrl("file:///etc/passwd"); } catch (e) { badUrl = e; }
    const raw = window.webkit.messageHandlers.tallyroot;
    const deep = JSON.parse(await raw.postMessage(
        '{"kind":"invoke","command":"echo","args":{"a":' + "[".repeat(80000) + "]".repeat(80000) + "}}"));
    return { platform: host.platform, frozen: Object.isFrozen(host), echoed, failure, badUrl, deep,
             kinds: typeof host.invoke + typeof host.listen + typeof host.pickFolder + typeof host.openUrl };)");
  ASSERT_EQ(r.error, "");
  json j = json::parse(r.json);
  EXPECT_EQ(j["platform"], "linux");
  EXPECT_TRUE(j["frozen"]);
  EXPECT_EQ(j["echoed"], json::parse(R"({"id":7,"name":"a\"b\u00e9"})"));
  EXPECT_EQ(j["failure"], "kapot");  // rejected with the text itself
  EXPECT_TRUE(j["badUrl"].is_string());
  EXPECT_EQ(j["kinds"], "functionfunctionfunctionfunction");
  EXPECT_EQ(j["deep"], json({{"ok", false}, {"error", kTooDeep}}));  // refused before it reached a command
  // The page itself may have asked for the drives and the start folder meanwhile.
  std::erase_if(calls, [](const std::string& c) {
    return c.rfind("list_drives ", 0) == 0 || c.rfind("get_start_folder ", 0) == 0 || c.rfind("get_start_file ", 0) == 0;
  });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "nope {}");
}

TEST_F(Window, ScanEventsReachTheListeners) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  JsResult r = run_js(w.view(), R"(
    const host = window.tallyrootHost;
    const seen = [];
    const stopProgress = await host.listen("scan-progress", (p) => seen.push(["progress", p]));
    const stopped = [];
    const stopOther = await host.listen("scan-progress", (p) => stopped.push(p));
    stopOther();
    const done = new Promise((resolve) => host.listen("scan-done", resolve));
    await host.invoke("start_scan", { path: "/x" });
    const payload = await done;
    stopProgress();
    return { seen, payload, stopped };)");
  ASSERT_EQ(r.error, "");
  json j = json::parse(r.json);
  ASSERT_EQ(j["seen"].size(), 1u);
  EXPECT_EQ(j["seen"][0][1]["current"], "/x");
  EXPECT_EQ(j["payload"]["size"], 5);
  EXPECT_TRUE(j["stopped"].empty());
}

// The real commands behind the bridge: the drive list and a scan of a small tree.
TEST_F(Window, RealCommandsAnswerAndScanEventsArrive) {
  auto events = std::make_shared<WindowEvents>();
  auto surface = std::make_shared<tallyroot::CommandSurface>(events, tallyroot::HostFacilities{});
  fs::path tree = dir_.path() / "tree";
  fs::create_directories(tree / "sub");
  std::ofstream(tree / "a.bin") << std::string(1000, 'a');
  std::ofstream(tree / "sub" / "b.txt") << std::string(234, 'b');
  Dispatch dispatch = [surface](std::string_view c, std::string_view a) { return surface->call(c, a); };
  OpenWindow w(dispatch, events, options());
  ASSERT_TRUE(w.loaded) << w.fatal;
  JsResult r = run_js(w.view(),
                      "const host = window.tallyrootHost;"
                      "const drives = await host.invoke('list_drives');"
                      // the home screen shows one card per drive, beside the folder card
                      // (in the system's language: Dutch or English)
                      "const cards = () => document.querySelectorAll("
                      "'ul[aria-label=\"Kies een schijf\"] li, ul[aria-label=\"Choose a drive\"] li').length;"
                      "while (cards() !== drives.length + 1) await new Promise((r) => setTimeout(r, 20));"
                      "const done = new Promise((resolve) => host.listen('scan-done', resolve));"
                      "await host.invoke('start_scan', { path: " +
                          json(tree.string()).dump() +
                          ", apparent: true });"
                          "return { drives, done: await done };");
  ASSERT_EQ(r.error, "");
  spin_until([] { return false; }, std::chrono::milliseconds(800));  // the cards' entrance
  save_snapshot(w.view(), "host-window-home.png");
  json j = json::parse(r.json);
  EXPECT_TRUE(j["drives"].is_array());
  EXPECT_EQ(j["done"]["path"], tree.string());
  EXPECT_EQ(j["done"]["size"], 1234);  // the bytes written, as asked
  EXPECT_EQ(j["done"]["measure"], "apparent");
  EXPECT_EQ(j["done"]["files"], 2);
  EXPECT_EQ(j["done"]["dirs"], 2);
}

// Commands whose open_scan waits until "release" or "cancel_scan" arrives
// (or a limit passes, so that a frozen main loop fails the test instead of
// hanging it).
struct SlowOpen {
  std::mutex mutex;
  std::condition_variable changed;
  bool opening = false, released = false, cancelled = false, answered = false;

  Dispatch dispatch() {
    return [this](std::string_view command, std::string_view args) -> Reply {
      std::unique_lock lock(mutex);
      if (command == "echo") return {true, std::string(args)};
      if (command == "release" || command == "cancel_scan") {
        (command == "release" ? released : cancelled) = true;
        changed.notify_all();
        return {true, "null"};
      }
      if (command != "open_scan") return {false, "kapot"};
      opening = true;
      const bool woken = changed.wait_for(lock, std::chrono::seconds(20), [&] { return released || cancelled; });
      answered = true;
      if (!woken) return {false, "nooit vrijgegeven"};
      return released ? Reply{true, R"({"readOnly":true})"} : Reply{false, "afgebroken"};
    };
  }
  bool is(const bool& flag) {
    std::lock_guard lock(mutex);
    return flag;
  }
};

TEST_F(Window, AFileBeingReadLeavesTheWindowFreeAndClosingCancelsIt) {
  SlowOpen slow;
  auto events = std::make_shared<WindowEvents>();
  {
    OpenWindow w(slow.dispatch(), events, options());
    ASSERT_TRUE(w.loaded) << w.fatal;
    JsResult r = run_js(w.view(), R"(
      const host = window.tallyrootHost;
      const opening = host.invoke("open_scan", { path: "/x" }).then((v) => ["ok", v], (e) => ["error", e]);
      const echoed = await host.invoke("echo", { a: 1 });
      await host.invoke("release");
      return [echoed, await opening];)");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(json::parse(r.json), json::parse(R"([{"a":1},["ok",{"readOnly":true}]])"));

    {
      std::lock_guard lock(slow.mutex);
      slow.opening = slow.released = slow.answered = false;
    }
    r = run_js(w.view(), R"(window.tallyrootHost.invoke("open_scan", { path: "/y" }); return true;)");
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(spin_until([&] { return slow.is(slow.opening); }));
  }
  // The window is gone with the read still under way: it was cancelled.
  EXPECT_TRUE(spin_until([&] { return slow.is(slow.answered); }));
  EXPECT_TRUE(slow.is(slow.cancelled));
  EXPECT_FALSE(slow.is(slow.released));
  // Its answer, now without a page, reaches the main loop and goes nowhere.
  spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
}

// Addresses leave the window for the default handler: a stand-in browser,
// registered for this process only, records what it is given.
TEST_F(Window, SendsNavigationAwayAndNewWindowLinksToTheDefaultBrowser) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  fs::remove(opened_record);
  auto opened = [] {
    std::ifstream in(opened_record);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  // A primary click on a target="_blank" link covering the page.
  ASSERT_EQ(run_js(w.view(), R"(
    const a = document.createElement("a");
    a.href = "https://brakton.example/blank";
    a.target = "_blank";
    a.textContent = "link";
    a.style.cssText = "position:fixed;inset:0;z-index:2147483647;display:block;background:transparent";
    document.body.append(a);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));)")
                .error,
            "");
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w.view()));
  GdkDevice* mouse = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(target));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = 300;
    e->button.y = 300;
    e->button.button = 1;
    gdk_event_set_device(e, mouse);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  EXPECT_TRUE(spin_until([&] { return opened().find("https://brakton.example/blank") != std::string::npos; },
                         std::chrono::seconds(10)))
      << opened();

  // A navigation of the page itself goes out too; the window stays on the page.
  ASSERT_EQ(run_js(w.view(), "location.href = 'https://brakton.example/away';").error, "");
  EXPECT_TRUE(spin_until([&] { return opened().find("https://brakton.example/away") != std::string::npos; },
                         std::chrono::seconds(10)))
      << opened();
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_STREQ(webkit_web_view_get_uri(w.view()), "tallyroot://app/index.html");
  EXPECT_EQ(opened().find("file:"), std::string::npos);
  EXPECT_EQ(run_js(w.view(), "return typeof window.tallyrootHost;").json, "\"object\"");
}

TEST_F(Window, ReloadsThePageWhenItsProcessDies) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  ASSERT_EQ(run_js(w.view(), "window.__before = 1;").error, "");
  webkit_web_view_terminate_web_process(w.view());
  ASSERT_TRUE(spin_until([&] { return w.loads == 2; }));
  JsResult r =
      run_js(w.view(), "return [window.__before === undefined, await window.tallyrootHost.invoke('echo', {a: 1})];");
  EXPECT_EQ(r.json, R"([true,{"a":1}])") << r.error;
  EXPECT_TRUE(w.fatal.empty());
}

GtkDialog* open_chooser() {
  GtkDialog* found = nullptr;
  spin_until(
      [&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_DIALOG(l->data);
        g_list_free(all);
        return found != nullptr;
      },
      std::chrono::seconds(10));
  return found;
}

// The label of the chooser's button for `response`.
std::string button_label(GtkDialog* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

TEST_F(Window, FolderDialogAnswersAFolderOrNothing) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  fs::path folder = dir_.path() / "chosen folder";
  fs::create_directories(folder);

  // Titled and labelled with the page's texts.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFolder("
                             "{ title: 'Choose a folder to scan', accept: 'Choose', cancel: 'Cancel' });").error, "");
  GtkDialog* dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a folder to scan");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "_Choose");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "_Cancel");
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  spin_until([] { return false; }, std::chrono::milliseconds(300));
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, json(folder.string()).dump());

  // Without texts (or with unfit ones): the program's name and the toolkit's own labels.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFolder({ title: '  ', accept: 7 });").error, "");
  dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tallyroot");
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, "null");
}

TEST_F(Window, FileDialogOpensAFileOrNamesANewOne) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  const fs::path saved = dir_.path() / "saved scan.json";
  std::ofstream(saved) << "[]";

  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFile('open', undefined, { title: "
                             "'Opgeslagen scan openen', accept: 'Openen', jsonFiles: 'JSON-bestanden', allFiles: 'Alle bestanden' });")
                .error,
            "");
  GtkDialog* dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Opgeslagen scan openen");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "_Openen");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 2u);  // JSON files, then all files
  EXPECT_EQ(gtk_file_chooser_get_filter(chooser), GTK_FILE_FILTER(filters->data));
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "JSON-bestanden");
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->next->data)), "Alle bestanden");
  g_slist_free(filters);
  // The chooser selects a file only once its folder has loaded, and a folder
  // load still running from its first folder can drop the selection on a busy
  // machine: the file is named again every half second until it is selected.
  auto named = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(spin_until([&] {
    char* name = gtk_file_chooser_get_filename(chooser);
    const bool there = name && saved == name;
    g_free(name);
    if (!there && std::chrono::steady_clock::now() - named > std::chrono::milliseconds(500)) {
      gtk_file_chooser_set_filename(chooser, saved.c_str());
      named = std::chrono::steady_clock::now();
    }
    return there;
  }, std::chrono::seconds(10)));
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, json(saved.string()).dump());

  // Saving offers the suggested name, with a folder separator made harmless;
  // a title of many lines is shown on one.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFile('save', 'a/b-2026-12-19.json', "
                             "{ title: 'Save\\nthe scan as' });").error,
            "");
  dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Save the scan as");
  chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_FALSE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  char* offered = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(offered, "a-b-2026-12-19.json");
  g_free(offered);
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, "null");

  const JsResult odd = run_js(w.view(), "return await window.tallyrootHost.pickFile('delete');");
  EXPECT_NE(odd.error.find("mode"), std::string::npos) << odd.json;
}

TEST_F(Window, KeepsWebsiteDataInTheUsersDataFolder) {
  const fs::path expected = fs::path(g_get_user_data_dir()) / "com.brakton.Tallyroot";
  std::error_code ec;
  fs::remove_all(expected, ec);
  {
    auto events = std::make_shared<WindowEvents>();
    std::vector<std::string> calls;
    WindowOptions defaults;
    defaults.cache_dir = (dir_.path() / "cache").string();
    OpenWindow w(fake_dispatch(events, &calls), events, defaults);
    ASSERT_TRUE(w.loaded) << w.fatal;
    ASSERT_EQ(run_js(w.view(), "localStorage.setItem('app-language', JSON.stringify('en'));").error, "");
  }
  finish_window_session();
  EXPECT_TRUE(spin_until([&] { return fs::exists(expected / "localstorage"); }, std::chrono::seconds(10)));
  fs::remove_all(expected, ec);
}

// Runs this program again as a probe: a window on DATA_DIR that runs one
// script after the page has loaded and prints its result. A failed probe
// answers its exit status and what it wrote on standard error.
std::string probe(const fs::path& data_dir, const std::string& body) {
  std::string script_file = (data_dir.parent_path() / "probe.js").string();
  std::string error_file = (data_dir.parent_path() / "probe.err").string();
  std::ofstream(script_file) << body;
  std::string command =
      std::string(self_path) + " --probe '" + data_dir.string() + "' < '" + script_file + "' 2> '" + error_file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  if (status != 0) {
    std::ifstream err(error_file);
    out += "[probe failed, status " + std::to_string(status) + ": " +
           std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>()) + "]";
  }
  return out;
}

// The stored value is one the page accepts and is not its default: the page
// writes its settings back whenever it starts, and would put its default in
// place of a value it does not know, sooner or later after the probe's script.
TEST_F(Window, LocalStorageSurvivesARestart) {
  fs::path data = dir_.path() / "data";
  EXPECT_EQ(probe(data,
                  "const before = localStorage.getItem('app-theme-bg');"
                  "localStorage.setItem('app-theme-bg', JSON.stringify('ocean_calm'));"
                  "return before;"),
            "null\n");
  EXPECT_EQ(probe(data, "return localStorage.getItem('app-theme-bg');"), "\"\\\"ocean_calm\\\"\"\n");
  // The pre-paint script of the next run applied the stored value.
  EXPECT_EQ(probe(data, "return document.documentElement.getAttribute('data-theme');"), "\"ocean_calm\"\n");
}

// A probe that stays open after its script until SIGNAL reaches it; its
// exit status (-signal when the signal ended it) and what it printed.
std::pair<int, std::string> probe_until(const fs::path& data_dir, const std::string& body, int signal) {
  fs::path script_file = data_dir.parent_path() / "probe.js";
  std::ofstream(script_file) << body;
  int out[2];
  if (pipe(out) != 0) return {-1000, "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    int in = open(script_file.c_str(), O_RDONLY);
    dup2(in, 0);
    execl(self_path, self_path, "--probe-until-signal", data_dir.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') printed += c;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), printed};
}

TEST_F(Window, StopSignalsCloseTheWindowWithLocalStorageWritten) {
  fs::path data = dir_.path() / "data";
  // A key the page does not own: its settings write themselves back whenever it starts.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::string value = std::string("closed_by_") + strsignal(sig);
    auto [status, printed] =
        probe_until(data, "localStorage.setItem('stop-probe', JSON.stringify(" + json(value).dump() + ")); return 1;",
                    sig);
    EXPECT_EQ(printed, "1");
    EXPECT_EQ(status, 0) << strsignal(sig);
    EXPECT_EQ(probe(data, "return JSON.parse(localStorage.getItem('stop-probe'));"), json(value).dump() + "\n");
  }
}

// Probe options after the data folder: `--drive FOLDER` makes FOLDER the
// only drive the page lists (so that a script can scan it through the home
// screen), `--snapshot FILE` saves what the window shows once the script ends.
struct ProbeExtras {
  std::string drive;
  std::string snapshot;
};

std::string drive_list(const std::string& folder) {
  return json::array({{{"path", folder}, {"label", fs::path(folder).filename().string()}, {"total", 0}, {"free", 0},
                       {"removable", false}}})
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
    OpenWindow w(
        [surface, drives](std::string_view c, std::string_view a) {
          if (!drives.empty() && c == "list_drives") return tallyroot::Reply{true, drives};
          return surface->call(c, a);
        },
        events, o);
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
