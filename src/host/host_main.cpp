// The window and the browser mode. `tallyroot` starts this program for them, so
// that a command-line scan never loads the desktop libraries.

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "command_surface.hpp"
#include "event_sink.hpp"
#include "usage.hpp"
#include "utf8.hpp"
#include "wire.hpp"
#include "host/app_info.hpp"
#include "host/opener.hpp"
#include "host/serve.hpp"
#include "host/window.hpp"

namespace {

using tallyroot::kUsage;

// The program's data folder: $XDG_DATA_HOME/<application id> when that is an
// absolute path, otherwise ~/.local/share/<application id>; empty when there
// is no home folder either.
std::string data_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      base = pw->pw_dir;
    } else {
      return {};
    }
    base += "/.local/share";
  }
  return base + "/" + tallyroot::host::kApplicationId;
}

// A reveal that fails after its command has answered reaches the page as the
// event "reveal-failed": {"path": the item's path, "error": the system's text}.
tallyroot::HostFacilities facilities(std::shared_ptr<tallyroot::EventSink> sink) {
  return tallyroot::HostFacilities{[sink = std::move(sink)](const std::string& path) {
    return tallyroot::host::reveal_in_file_manager(path, [sink, path](const std::string& error) {
      std::string payload = "{\"path\":";
      tallyroot::write_string(payload, path);
      payload += ",\"error\":";
      tallyroot::write_string(payload, error);
      payload += '}';
      sink->emit("reveal-failed", std::move(payload));
    });
  },
  data_folder()};
}

bool parse_port(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

// Every connection of the browser mode and every folder the scanner has open
// holds a descriptor; the soft limit (often 1024) is raised to the hard one.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// `arg` as an absolute, normalised path when it names a folder (`folder`
// true) or a regular file; otherwise the message and false.
bool start_path_from(const char* arg, bool folder, std::optional<std::string>* out) {
  struct stat info {};
  if (::stat(arg, &info) != 0 || !(folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
    std::fprintf(stderr, "tallyroot: not a %s: %s\n", folder ? "folder" : "file", tallyroot::to_utf8_lossy(arg).c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(arg, ec);
  std::string text = (ec ? std::filesystem::path(arg) : path).lexically_normal().native();
  if (folder && text.size() > 1 && text.back() == '/') text.pop_back();
  *out = std::move(text);
  return true;
}

// Adds `command`, which answers `path` once (the page's first ask) and null
// after that: "get_start_folder" for the folder the program was started on,
// "get_start_file" for the file of --open.
tallyroot::host::Dispatch answer_once(tallyroot::host::Dispatch next, std::string command_name,
                                      std::optional<std::string> path) {
  struct Start {
    std::mutex mutex;
    std::optional<std::string> path;
  };
  auto start = std::make_shared<Start>();
  start->path = std::move(path);
  return [next = std::move(next), name = std::move(command_name), start](std::string_view command,
                                                                       std::string_view args) {
    if (command != name) return next(command, args);
    std::optional<std::string> path;
    {
      std::lock_guard lock(start->mutex);
      path.swap(start->path);
    }
    std::string out = "null";
    if (path) {
      out.clear();
      tallyroot::write_string(out, *path);
    }
    return tallyroot::Reply{true, std::move(out)};
  };
}

// The surface's commands, with the start folder and the start file.
tallyroot::host::Dispatch with_start(tallyroot::CommandSurface* surface, std::optional<std::string> folder,
                                     std::optional<std::string> file) {
  tallyroot::host::Dispatch commands = [surface](std::string_view command, std::string_view args) {
    return surface->call(command, args);
  };
  return answer_once(answer_once(std::move(commands), "get_start_folder", std::move(folder)), "get_start_file",
                     std::move(file));
}

int serve(int argc, char** argv) {
  int port = 0;
  std::optional<std::string> folder;
  std::optional<std::string> file;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc && !file) {
      if (!start_path_from(argv[++i], false, &file)) return 2;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      if (!parse_port(argv[++i], &port)) {
        std::fprintf(stderr, "tallyroot: --port wants a number from 0 to 65535, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (argv[i][0] != '-' && !folder) {
      if (!start_path_from(argv[i], true, &folder)) return 2;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  auto hub = std::make_shared<tallyroot::host::EventHub>();
  // Kept for the life of the process: scan threads may still run when it ends.
  auto* surface = new tallyroot::CommandSurface(hub, facilities(hub));
  return tallyroot::host::run_serve(port, with_start(surface, std::move(folder), std::move(file)),
                                   hub);
}

// Ends the process without running destructors: a scan that is still running
// is not waited for, and its threads must not see the state torn down.
[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

int window(std::optional<std::string> folder, std::optional<std::string> file = std::nullopt) {
  tallyroot::CommandSurface* surface = nullptr;
  return tallyroot::host::run_window([&surface, &folder, &file](std::shared_ptr<tallyroot::host::WindowEvents> events) {
    surface = new tallyroot::CommandSurface(events, facilities(events));
    return with_start(surface, std::move(folder), std::move(file));
  });
}

}  // namespace

// Started by `tallyroot`, which answers --version and --help itself.
int main(int argc, char** argv) {
  raise_descriptor_limit();
  if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) finish(serve(argc, argv));
  if (argc == 1) finish(window(std::nullopt));
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    std::optional<std::string> file;
    if (!start_path_from(argv[2], false, &file)) finish(2);
    finish(window(std::nullopt, std::move(file)));
  }
  if (argc == 2 && argv[1][0] != '-') {
    std::optional<std::string> folder;
    if (!start_path_from(argv[1], true, &folder)) finish(2);
    finish(window(std::move(folder)));
  }
  std::fputs(kUsage, stderr);
  return 2;
}
