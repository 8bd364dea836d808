// The bridge object between the page and the commands: calls and failures,
// events, the real commands, and a slow open that leaves the window free.

#include "host/tests/window_fixture_linux.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace window_test {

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
  // The page itself asks its own questions meanwhile (drives, start folder, last move, ...):
  // only the two commands above are this test's.
  std::erase_if(calls, [](const std::string& c) { return c.rfind("echo ", 0) != 0 && c.rfind("nope ", 0) != 0; });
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

// A folder's own size in the apparent measure, which a scan counts with its files.
std::uint64_t own_bytes(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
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
  // The bytes written, as asked, and the two folders' own sizes.
  EXPECT_EQ(j["done"]["size"], 1234 + own_bytes(tree) + own_bytes(tree / "sub"));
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


}  // namespace window_test
