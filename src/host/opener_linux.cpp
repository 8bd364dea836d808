#include "host/opener.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace tallyroot::host {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

std::optional<std::string> launch_default(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return std::nullopt;
  return take_error(error, "geen programma om dit te openen");
}

// A file manager that is being started by activation gets a few seconds to
// answer; a missing one fails at once.
constexpr int kShowItemsTimeoutMs = 5000;

// The thread on which reveals run, with a main loop of its own, so that no
// caller (the window's main loop among them) waits for the file manager.
class RevealThread {
 public:
  static RevealThread& get() {
    static RevealThread* instance = new RevealThread;  // lives as long as the process
    return *instance;
  }

  // Asks the file manager to show `uri` with `method` (ShowItems or
  // ShowFolders); opens `parent_uri` with the default handler when none
  // answers.
  void start(const char* method, std::string uri, std::string parent_uri, RevealFailed on_failed) {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    auto* job = new Job{this, method, std::move(uri), std::move(parent_uri), std::move(on_failed)};
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, begin, job, nullptr);
  }

  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return pending_ == 0; });
  }

 private:
  struct Job {
    RevealThread* owner;
    const char* method;
    std::string uri;
    std::string parent_uri;
    RevealFailed on_failed;
  };

  RevealThread() : context_(g_main_context_new()) {
    std::thread([this] {
      g_main_context_push_thread_default(context_);
      GMainLoop* loop = g_main_loop_new(context_, FALSE);
      g_main_loop_run(loop);
    }).detach();
  }

  // The opener keeps a session bus connection of its own: unlike the
  // shared one, it does not end the process when the bus goes away.
  static gboolean begin(gpointer data) {
    auto* job = static_cast<Job*>(data);
    RevealThread* self = job->owner;
    if (self->bus_ && !g_dbus_connection_is_closed(self->bus_)) {
      show(self->bus_, job);
      return G_SOURCE_REMOVE;
    }
    g_clear_object(&self->bus_);
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
      g_clear_error(&error);
      finish(job, true);
      return G_SOURCE_REMOVE;
    }
    g_dbus_connection_new_for_address(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, on_bus, job);
    g_free(address);
    return G_SOURCE_REMOVE;
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<Job*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (!bus) {
      g_clear_error(&error);
      return finish(job, true);
    }
    g_clear_object(&job->owner->bus_);
    job->owner->bus_ = bus;
    show(bus, job);
  }

  static void show(GDBusConnection* bus, Job* job) {
    const char* uris[] = {job->uri.c_str(), nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", job->method, g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, on_shown, job);
  }

  static void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<Job*>(data);
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (answer) {
      g_variant_unref(answer);
      return finish(job, false);
    }
    // A file manager that is still starting after the wait will show the
    // item itself; opening the folder as well would give two windows.
    bool slow = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_clear_error(&error);
    finish(job, !slow);
  }

  static void finish(Job* job, bool open_parent) {
    std::unique_ptr<Job> owned(job);
    if (open_parent) {
      if (auto error = launch_default(job->parent_uri.c_str())) {
        std::fprintf(stderr, "tallyroot: cannot show %s: %s\n", job->uri.c_str(), error->c_str());
        if (job->on_failed) job->on_failed(*error);
      }
    }
    RevealThread* self = job->owner;
    std::lock_guard lock(self->mutex_);
    if (--self->pending_ == 0) self->idle_.notify_all();
  }

  GMainContext* context_;
  GDBusConnection* bus_ = nullptr;  // the thread's own
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};

}  // namespace

bool is_openable_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  return is_allowed_url_scheme(scheme);
}

std::optional<std::string> open_url(const std::string& url) {
  if (!is_openable_url(url)) return std::string("adres niet toegestaan");
  return launch_default(url.c_str());
}

std::optional<std::string> reveal_in_file_manager(const std::string& path, RevealFailed on_failed) {
  GError* error = nullptr;
  GChars uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) return take_error(error, "ongeldig pad");

  GChars parent(g_path_get_dirname(path.c_str()));
  GChars parent_uri(g_filename_to_uri(parent.get(), nullptr, &error));
  if (!parent_uri) return take_error(error, "ongeldig pad");
  RevealThread::get().start("ShowItems", uri.get(), parent_uri.get(), std::move(on_failed));
  return std::nullopt;
}

std::optional<std::string> open_trash_folder(RevealFailed on_failed) {
  // The default handler of trash:/// is what `gio open trash:///` starts.
  RevealThread::get().start("ShowFolders", "trash:///", "trash:///", std::move(on_failed));
  return std::nullopt;
}

bool wait_for_reveals(std::chrono::milliseconds limit) { return RevealThread::get().wait(limit); }

}  // namespace tallyroot::host
