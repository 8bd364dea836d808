/*
 * Lets tests drive asynchronous WebKit calls as straight-line code. Scripts and snapshots are
 * started with a pointer to a local result, and spin_until then runs the default GLib main context
 * until the callback sets its done flag. The probes instead run the executable at self_path as a
 * child process, handing it the script as standard input through a file beside the data folder, so
 * self_path must be set first.
 */
#include "host/tests/window_fixture_linux.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace window_test {

test_support::Xvfb* xvfb = nullptr;
const char* self_path = nullptr;
double process_start_ms = 0;
fs::path opened_record;

// The condition is tested before the deadline, so one that already holds succeeds even with a zero
// limit. A condition that stays false turns this into a timed wait that still handles events.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes the iteration non-blocking, so the deadline is still checked when no event
    // arrives.
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

namespace {

void on_js_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<JsResult*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    out->error = error ? error->message : "unknown";
    g_clear_error(&error);
  } else {
    // A body without a return statement yields undefined, which has no JSON form, so it reads the
    // same as a returned null.
    if (jsc_value_is_undefined(value)) {
      out->json = "null";
    } else {
      char* text = jsc_value_to_json(value, 0);
      out->json = text ? text : "null";
      g_free(text);
    }
    g_object_unref(value);
  }
  // Set last, since the waiting run_js returns the result once it sees this flag.
  out->done = true;
}

}  // namespace

JsResult run_js(WebKitWebView* view, const std::string& body, std::chrono::milliseconds limit) {
  JsResult result;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, on_js_done,
                                                 &result);
  if (!spin_until([&] { return result.done; }, limit)) result.error = "timed out";
  return result;
}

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

Dispatch fake_dispatch(std::shared_ptr<WindowEvents> events, std::vector<std::string>* calls) {
  return [events, calls](std::string_view command, std::string_view args) -> Reply {
    calls->push_back(std::string(command) + " " + std::string(args));
    if (command == "echo") return {true, std::string(args)};
    if (command == "start_scan") {
      // The thread holds its own shared_ptr, so the events object outlives the dispatch if need
      // be. The emits may come before or after the reply.
      std::thread([events] {
        events->emit("scan-progress", R"({"files":1,"dirs":1,"bytes":5,"denied":0,"current":"/x"})");
        events->emit("scan-done", R"({"rootId":0,"path":"/x","size":5,"files":1,"dirs":1,"denied":0,"elapsedMs":1})");
      }).detach();
      return {true, "null"};
    }
    return {false, "kapot"};
  };
}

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
  // This is the raw wait status, not the exit code: a probe that exits with 5 is reported as 1280
  // (5 * 256).
  int status = pclose(pipe);
  if (status != 0) {
    std::ifstream err(error_file);
    out += "[probe failed, status " + std::to_string(status) + ": " +
           std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>()) + "]";
  }
  return out;
}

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
  // With the parent's write end closed, the read loop meets end of file if the child ends without
  // printing a line.
  close(out[1]);
  std::string printed;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') printed += c;
  // The signal goes out only after a full line or end of file, so a script that prints its result
  // has finished by then.
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  // A normal exit gives its code, and death by SIGTERM gives -15.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), printed};
}

}  // namespace window_test
