#pragma once
// The desktop window: a GTK 3 window whose whole content is a WebKitGTK web
// view showing the built-in page, with the bridge object injected before any
// page script runs.

#include <functional>
#include <memory>
#include <string>

#include "host/dispatch.hpp"
#include "app/event_sink.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tallyroot::host {

// Scan events for the window. emit() is called from scan threads; delivery to
// the page's listeners happens on the GTK main loop.
class WindowEvents : public EventSink {
 public:
  WindowEvents();
  void emit(std::string_view event, std::string payload_json) override;

  // Main thread only: where events go from now on (nullptr: dropped).
  void attach(WebKitWebView* view);

  struct Target;

 private:
  std::shared_ptr<Target> target_;
};

struct WindowOptions {
  std::string data_dir;   // empty: $XDG_DATA_HOME/<application id>
  std::string cache_dir;  // empty: $XDG_CACHE_HOME/<application id>
  bool quit_on_close = true;
  bool devtools = false;
  bool console_to_stdout = false;
};

class DesktopWindow {
 public:
  // Needs an initialised GTK. Shows the window and starts loading the page.
  DesktopWindow(Dispatch dispatch, std::shared_ptr<WindowEvents> events, WindowOptions options);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  GtkWindow* window() const;
  WebKitWebView* view() const;

  // Called when the page has finished loading (each time it loads).
  void on_loaded(std::function<void()> callback);
  // Called when the window cannot go on, with the reason (the web view's
  // process ended before the page ever loaded).
  void on_fatal(std::function<void(const std::string&)> callback);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// `tallyroot` without arguments: opens the window and runs until it is
// closed. Returns the exit status; failures are reported on standard error.
// `make_dispatch` is called once GTK is up, with the event sink to use.
int run_window(const std::function<Dispatch(std::shared_ptr<WindowEvents>)>& make_dispatch);

// What the program does between closing its window and ending, so that the
// page's local storage is on disk.
void finish_window_session();

// From now on SIGINT, SIGTERM and SIGHUP call `close` on the GTK main loop
// instead of ending the process, so that the window closes as through its
// close button and the page's local storage is written out.
void close_on_stop_signals(std::function<void()> close);

}  // namespace tallyroot::host
