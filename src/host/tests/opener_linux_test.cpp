// The opener's address check, and `reveal` through a file manager on a
// private session bus, with the parent-folder fallback.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "host/opener.hpp"

namespace fs = std::filesystem;
using namespace tallyroot::host;

// The scheme decides, in upper or lower case. An address without one is refused, and so is the
// bare word `https`, which has no colon.
TEST(Opener, AllowsOnlyWebMailAndPhoneAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://brakton.example/tallyroot", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:hello@brakton.example", true},
      {"tel:+31201234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"tallyroot://app/index.html", false},
      {"ftp://example.com", false},
      {"/usr/bin/xterm", false},
      {"example.com", false},
      {"", false},
      {"https", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(is_openable_url(url), allowed) << url;
  // open_url makes the check itself, so a caller that skips is_openable_url still gets a refusal.
  EXPECT_EQ(open_url("file:///etc/passwd"), std::optional<std::string>("adres niet toegestaan"));
}

namespace {

// A session bus of our own, with an optional stand-in file manager that
// records the URIs it is asked to show.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The daemon prints its address on descriptor 1, which is now the pipe. With `--nofork` it
      // stays the process that fork returned, so the destructor can stop it by that pid.
      dup2(out[1], 1);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      // Reached only when the daemon could not be started. _exit leaves without running the exit
      // handlers copied from the test process.
      _exit(127);
    }
    // With the parent's writing end closed, the read below meets the end of the pipe if the child
    // dies without printing. The address then stays empty and up() is false.
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
    // Code in this process that asks for the session bus now gets this one, not the user's own.
    if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    // The service thread goes first, while the bus it is connected to is still running. waitpid
    // then collects the daemon, so no zombie process is left.
    stop_file_manager();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return !address_.empty(); }

  void start_file_manager() {
    // The thread refers to this local variable. That works because the function returns only after
    // `ready` is set, and the thread does not use it afterwards.
    std::atomic<bool> ready{false};
    service_ = std::thread([this, &ready] {
      context_ = g_main_context_new();
      // GDBus delivers calls to the context that is the thread's default when the object is
      // registered. Without this line they would go to the global default context and not to the
      // loop run below.
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      static const char* xml =
          "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
          "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<PrivateBus*>(data);
            GVariantIter* iter;
            const char* startup;
            // `as` gives an iterator that has to be freed here; `&s` only borrows the string from
            // `params`.
            g_variant_get(params, "(as&s)", &iter, &startup);
            const char* uri;
            // Calls arrive on the service thread while the test reads the list through shown().
            std::lock_guard lock(self->mutex_);
            while (g_variant_iter_loop(iter, "&s", &uri)) self->shown_.push_back(uri);
            g_variant_iter_free(iter);
            if (self->hold_)
              self->held_.push_back(invocation);  // answered by release()
            else
              g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
          nullptr);
      if (owned) g_variant_unref(owned);
      // Set after the object is registered and the name requested, so that a reveal made after
      // start_file_manager() does not come too early.
      ready = true;
      g_main_loop_run(loop_);
      g_dbus_node_info_unref(info);
      g_object_unref(bus);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void stop_file_manager() {
    // Makes a second call harmless: the destructor calls this again after a test has stopped the
    // file manager itself.
    if (!service_.joinable()) return;
    g_main_context_invoke(context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
    service_.join();
  }

  // From now on the file manager answers only when release() is called.
  void hold_answers() { hold_ = true; }
  void release() {
    // Runs the function on the service thread, whose loop owns the context, and does not wait for
    // it.
    g_main_context_invoke(
        context_,
        [](gpointer data) {
          auto* self = static_cast<PrivateBus*>(data);
          std::lock_guard lock(self->mutex_);
          // Answering hands the invocation back to GDBus, which frees it, so the list is cleared
          // right after.
          for (auto* invocation : self->held_) g_dbus_method_invocation_return_value(invocation, nullptr);
          self->held_.clear();
          self->hold_ = false;
          return G_SOURCE_REMOVE;
        },
        this);
  }

  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::thread service_;
  // Set by the service thread before `ready`, so other threads may use it and `loop_` once
  // start_file_manager() has returned.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Guards `shown_` and `held_`.
  std::mutex mutex_;
  std::vector<std::string> shown_;
  std::atomic<bool> hold_{false};
  std::vector<GDBusMethodInvocation*> held_;
};

// Polls up to 2000 times, 10 ms apart, so it gives up after about 20 seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// One test, on one private session bus.
TEST(Reveal, AsksTheFileManagerWithoutWaitingAndFallsBackToTheParentFolder) {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
  // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed.
  char pattern[] = "/tmp/tallyroot-reveal-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  // A folder handler of our own, so the fallback opens something we can see.
  fs::path apps = dir / "share" / "applications";
  fs::create_directories(apps);
  fs::path record = dir / "opened.txt";
  fs::path handler = dir / "handler.sh";
  // The handler writes each argument it gets on a line of its own, so the record shows what was
  // opened, and its absence shows that the fallback did not run.
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream(apps / "test-folders.desktop") << "[Desktop Entry]\nType=Application\nName=Folders\nExec=" << handler.string()
                                               << " %U\nMimeType=inode/directory;\nNoDisplay=true\n";
  // Makes the handler above the default for folders.
  std::ofstream(apps / "mimeapps.list") << "[Default Applications]\ninode/directory=test-folders.desktop\n";
  // These four replace the user's and the system's folders, so an installed file manager is not
  // picked as the handler.
  setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (dir / "none").c_str(), 1);

  // The name holds spaces, a byte that is not valid UTF-8 and shell syntax, so a step that
  // re-encodes the path or passes it through a shell would change it.
  fs::path item = dir / "a folder" / "file \xff name;$(touch x).txt";
  fs::create_directories(item.parent_path());
  std::ofstream(item) << "x";

  {
    PrivateBus bus;
    ASSERT_TRUE(bus.up());
    // Launching the folder handler announces itself on GLib's shared session
    // connection, which by default raises SIGTERM when its bus goes away, as
    // this test's bus does at its end.
    GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    g_dbus_connection_set_exit_on_close(shared, FALSE);
    bus.start_file_manager();
    EXPECT_EQ(reveal_in_file_manager(item.string()), std::nullopt);
    // The call returned without waiting for the file manager, so the test waits here before it
    // looks at the result.
    ASSERT_TRUE(wait_for_reveals(std::chrono::seconds(20)));
    ASSERT_EQ(bus.shown().size(), 1u);
    // GLib builds the expected URI from the same bytes: a space becomes %20 and the byte 0xff
    // becomes %FF.
    char* expected = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    EXPECT_EQ(bus.shown()[0], expected);  // raw bytes, percent-encoded
    g_free(expected);
    EXPECT_FALSE(fs::exists(record));

    // A file manager that has not answered yet: reveal has answered already.
    bus.hold_answers();
    EXPECT_EQ(reveal_in_file_manager(item.string()), std::nullopt);
    // Two, because the list still holds the first reveal. Once the second is there, the call has
    // arrived and its answer is being held back.
    ASSERT_TRUE(eventually([&] { return bus.shown().size() == 2; }));
    // With a timeout of zero this only asks whether a reveal is still under way, and one is.
    EXPECT_FALSE(wait_for_reveals(std::chrono::milliseconds(0)));
    bus.release();
    EXPECT_TRUE(wait_for_reveals(std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(record));

    // Nobody owns the name any more: the parent folder opens instead.
    bus.stop_file_manager();
    EXPECT_EQ(reveal_in_file_manager(item.string()), std::nullopt);
    EXPECT_TRUE(wait_for_reveals(std::chrono::seconds(20)));
    // The reveal can be finished before the handler's own process has written its file, so this
    // waits for the content.
    eventually([&] { return !read(record).empty(); });
    char* parent = g_filename_to_uri(item.parent_path().c_str(), nullptr, nullptr);
    // GIO hands a local folder to its handler as a path or as a URI.
    std::string opened = read(record);
    EXPECT_TRUE(opened == std::string(parent) + "\n" || opened == item.parent_path().string() + "\n") << opened;
    g_free(parent);
    EXPECT_FALSE(fs::exists(item.parent_path() / "x"));
    g_object_unref(shared);
  }
  // A relative path is refused in the return value itself, not later.
  EXPECT_TRUE(reveal_in_file_manager("relative/path").has_value());
  fs::remove_all(dir);
}

// Neither a file manager nor a handler for folders: the caller hears of it
// after reveal has answered.
TEST(Reveal, ReportsAFailureThatComesAfterTheAnswer) {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
  char pattern[] = "/tmp/tallyroot-reveal-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    setenv(name, (dir / "none").c_str(), 1);
  fs::path item = dir / "item.txt";
  std::ofstream(item) << "x";
  {
    PrivateBus bus;
    ASSERT_TRUE(bus.up());
    std::mutex mutex;
    std::vector<std::string> failures;
    auto record = [&](const std::string& error) {
      // Takes the lock because the report may come from another thread than the test's.
      std::lock_guard lock(mutex);
      failures.push_back(error);
    };
    // The return value is empty even though both ways will fail: the failure comes through the
    // callback, once, with a text that is not empty.
    EXPECT_EQ(reveal_in_file_manager(item.string(), record), std::nullopt);
    ASSERT_TRUE(wait_for_reveals(std::chrono::seconds(20)));
    std::lock_guard lock(mutex);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].empty());
  }
  fs::remove_all(dir);
}
