#include "host/window_linux.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/app_info.hpp"
#include "host/assets.hpp"
#include "host/render_device.hpp"
#include "host/web_processes.hpp"
#include "host/window_parts_linux.hpp"

namespace tallyroot::host {

namespace {

using namespace window_parts;

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<State*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  state->loaded_once = true;
  if (state->loaded) state->loaded();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<State*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "the web view's process crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the web view's process ran out of memory"
                                                                         : "the web view's process ended";
  if (!state->loaded_once) {
    if (state->fatal) state->fatal(why);
    return;
  }
  std::fprintf(stderr, "tallyroot: %s; reloading the page\n", why);
  webkit_web_view_load_uri(view, kPageUri);
}

gboolean on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return FALSE; }

void set_icon(GtkWindow* window) {
  const Asset* icon = find_asset("/icon.svg");
  if (!icon) return;
  std::string svg = decompress(*icon);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
  if (!loader) return;
  gdk_pixbuf_loader_set_size(loader, 256, 256);
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) gtk_window_set_icon(window, pixbuf);
  g_object_unref(loader);
}

// Until the page paints, the view shows this colour: the page's own base
// colour in the shade its pre-paint script picks by default (dark in the
// evening and at night, or when the desktop prefers dark), so the window does
// not flash a different colour before the page appears.
void set_first_background(GtkWidget* window, WebKitWebView* view) {
  gboolean prefer_dark = FALSE;
  char* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
               nullptr);
  char* lower = theme ? g_ascii_strdown(theme, -1) : nullptr;
  bool dark = prefer_dark || (lower && g_strrstr(lower, "dark"));
  g_free(lower);
  g_free(theme);
  GDateTime* now = g_date_time_new_now_local();
  int hour = g_date_time_get_hour(now);
  g_date_time_unref(now);
  dark = dark || hour >= 20 || hour < 7;
  const char* base = dark ? "#090d16" : "#eef2f6";
  GdkRGBA colour;
  gdk_rgba_parse(&colour, base);
  webkit_web_view_set_background_color(view, &colour);
  // The window shows through until the web view has its first frame.
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = std::string("window { background-color: ") + base + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::string app_folder(const std::string& chosen, const char* base) {
  if (!chosen.empty()) return chosen;
  char* path = g_build_filename(base, kApplicationId, nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace


DesktopWindow::DesktopWindow(Dispatch dispatch, std::shared_ptr<WindowEvents> events, WindowOptions options)
    : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->dispatch = std::move(dispatch);
  s->events = std::move(events);
  s->options = std::move(options);

  // Website data (the page's local storage) lives in the per-user data folder.
  std::string data_dir = app_folder(s->options.data_dir, g_get_user_data_dir());
  std::string cache_dir = app_folder(s->options.cache_dir, g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  s->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(s->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(s->context, kScheme, on_scheme_request, s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const HostScript& bridge = host_script("window-bridge");
  std::string bridge_text(bridge.text);
  const char* allow[] = {"tallyroot://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridge_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::tallyroot", G_CALLBACK(on_script_message), s);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tallyroot", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s->options.devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, s->options.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The page plays no media and uses no WebGL: leaving them off keeps the
  // web process from loading the multimedia stack.
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  webkit_settings_set_user_agent_with_application_details(settings, kProductName, kVersion);
  // Without a GPU, compositing runs on a software GL rasteriser: a chart
  // frame then took 50 ms and more under Xvfb, against about 20 ms painted
  // directly. Painted directly, WebKit draws no backdrop blur.
  if (!hardware_rendering_available())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s->context, "user-content-manager",
                                         content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "permission-request", G_CALLBACK(on_permission_request), s);
  g_signal_connect(s->view, "context-menu", G_CALLBACK(on_context_menu), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
  g_signal_connect(s->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), s);
  g_signal_connect(s->view, "create", G_CALLBACK(on_create), s);
  // The web process starts with the load: as early as possible, so that it
  // starts up while the window is made. Nothing is drawn before the main loop
  // runs, so the window's first background below is still in time.
  s->events->attach(s->view);
  webkit_web_view_load_uri(s->view, kPageUri);

  s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(s->window);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_role(window, kWindowLabel);
  gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  set_icon(window);
  set_first_background(s->window, s->view);
  gtk_container_add(GTK_CONTAINER(s->window), GTK_WIDGET(s->view));
  g_object_add_weak_pointer(G_OBJECT(s->window), reinterpret_cast<gpointer*>(&s->window));
  if (s->options.quit_on_close) g_signal_connect(s->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_widget_show_all(s->window);
  gtk_widget_grab_focus(GTK_WIDGET(s->view));
}

DesktopWindow::~DesktopWindow() {
  State* s = state_.get();
  // Closing the window ends a long command still under way (reading a saved
  // scan); its answer has no page left to go to.
  if (*s->apart > 0) s->dispatch("cancel_scan", "{}");
  s->events->attach(nullptr);
  if (s->chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s->chooser));
  if (s->window) {
    g_signal_handlers_disconnect_by_func(s->window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(s->window);
  }
  if (s->context) g_object_unref(s->context);
}

GtkWindow* DesktopWindow::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* DesktopWindow::view() const { return state_->view; }
void DesktopWindow::on_loaded(std::function<void()> callback) { state_->loaded = std::move(callback); }
void DesktopWindow::on_fatal(std::function<void(const std::string&)> callback) { state_->fatal = std::move(callback); }

int run_window(const std::function<Dispatch(std::shared_ptr<WindowEvents>)>& make_dispatch) {
  g_set_prgname(kApplicationId);  // the window's class and app id match the .desktop file
  g_set_application_name(kProductName);
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  bool no_display = (!display || !*display) && (!wayland || !*wayland);
  if (no_display) {
    std::fprintf(stderr,
                 "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Without a desktop, run `tallyroot --serve [--port N]` and open the address it prints in a "
                 "browser (from another machine through an SSH tunnel: ssh -L N:127.0.0.1:N HOST).\n",
                 kStartFailure);
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: cannot open the display %s\n", kStartFailure, display && *display ? display : wayland);
    return 1;
  }

  close_on_stop_signals([] { gtk_main_quit(); });
  auto events = std::make_shared<WindowEvents>();
  Dispatch dispatch = make_dispatch(events);
  WindowOptions options;
  options.devtools = g_strcmp0(g_getenv("TALLYROOT_DEVTOOLS"), "1") == 0;
  int status = 0;
  {
    DesktopWindow window(std::move(dispatch), events, options);
    window.on_fatal([&status](const std::string& why) {
      std::fprintf(stderr, "%s: %s\n", kStartFailure, why.c_str());
      status = 1;
      gtk_main_quit();
    });
    gtk_main();
  }
  finish_window_session();
  return status;
}

void close_on_stop_signals(std::function<void()> close) {
  auto* call = new std::function<void()>(std::move(close));  // kept for the life of the process
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_CONTINUE;
        },
        call);
  }
}

void finish_window_session() {
  // With the window's context gone, WebKit's network process writes out the
  // page's local storage and ends; ending before it does would lose the last
  // settings. A network process that hangs keeps the program no longer than
  // the limit.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!network_process_running()) break;
    g_usleep(2000);
  } while (std::chrono::steady_clock::now() < limit);
}

}  // namespace tallyroot::host
