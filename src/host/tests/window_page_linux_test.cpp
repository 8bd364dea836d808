// The window's page: the built-in page under its policy, painting without a
// GPU, the minimum size, links sent to the default browser, and a reload when
// the page's process dies.

#include "host/tests/window_fixture_linux.hpp"

#include <fstream>
#include <iterator>

#include "host/render_device.hpp"

namespace window_test {

TEST_F(Window, LoadsTheBuiltInPageUnderItsPolicy) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;

  // Waits until the page has rendered and, painted without compositing, drawn its backdrop
  // (a settled state, however loaded the machine); the checks below then say what is missing.
  const bool flat = !tallyroot::host::hardware_rendering_available();
  JsResult page = run_js(w.view(), std::string(R"(
    const flat = )") + (flat ? "true" : "false") + R"(;
    const settled = () => document.getElementById("root").childNodes.length > 0 &&
      (!flat || document.querySelectorAll("[data-testid=flat-background]").length > 0);
    for (const end = performance.now() + 20000; !settled() && performance.now() < end; )
      await new Promise((r) => requestAnimationFrame(r));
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
  EXPECT_EQ(p["noBackdrop"], flat);
  // and then draws its backdrop once, on a canvas of its own.
  EXPECT_EQ(p["drawnBackdrop"], flat ? 1 : 0);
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
    // The violation events come as tasks of their own: wait for both, within a bound.
    for (const end = performance.now() + 20000; violations.length < 2 && performance.now() < end; )
      await new Promise((r) => setTimeout(r, 10));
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

}  // namespace window_test
