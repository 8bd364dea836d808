#include "host/program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "usage.hpp"
#include "utf8.hpp"
#include "app/wire.hpp"
#include "host/event_hub.hpp"
#include "host/opener.hpp"

namespace tallyroot::host {

namespace {

bool parse_port(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

// Adds `command`, which answers `path` once (the page's first ask) and null after that.
Dispatch answer_once(Dispatch next, std::string command_name, std::optional<std::string> path) {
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
      write_string(out, *path);
    }
    return Reply{true, std::move(out)};
  };
}

}  // namespace

// A reveal that fails after its command has answered reaches the page as the
// event "reveal-failed": {"path": the item's path, "error": the system's text}.
// Opening the trash that fails so reports the path "trash:///".
HostFacilities facilities(std::shared_ptr<EventSink> sink) {
  auto failed = [sink](const std::string& path) {
    return [sink, path](const std::string& error) {
      std::string payload = "{\"path\":";
      write_string(payload, path);
      payload += ",\"error\":";
      write_string(payload, error);
      payload += '}';
      sink->emit("reveal-failed", std::move(payload));
    };
  };
  return HostFacilities{[failed](const std::string& path) { return reveal_in_file_manager(path, failed(path)); },
                        data_folder(), [failed] { return open_trash_folder(failed("trash:///")); }};
}

Dispatch with_start(CommandSurface* surface, std::optional<std::string> folder, std::optional<std::string> file) {
  // The page opens the file named on the command line; when that fails, the
  // person who named it is told at the terminal too, in English.
  Dispatch commands = [surface, named = file](std::string_view command, std::string_view args) {
    Reply reply = surface->call(command, args);
    if (named && command == "open_scan" && !reply.ok && !reply.terminal_text.empty()) {
      const nlohmann::json request = nlohmann::json::parse(args, nullptr, false);
      const auto path = request.is_object() ? request.find("path") : request.end();
      if (path != request.end() && path->is_string() && path->get<std::string>() == *named) {
        std::fprintf(stderr, "tallyroot: cannot open %s: %s\n", to_utf8_lossy(*named).c_str(),
                     reply.terminal_text.c_str());
      }
    }
    return reply;
  };
  return answer_once(answer_once(std::move(commands), "get_start_folder", std::move(folder)), "get_start_file",
                     std::move(file));
}

int serve_command(int argc, char** argv, const ServeStarted& started) {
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
  auto hub = std::make_shared<EventHub>();
  // Kept for the life of the process: scan threads may still run when it ends.
  auto* surface = new CommandSurface(hub, facilities(hub));
  return run_serve(port, with_start(surface, std::move(folder), std::move(file)), hub, started);
}

}  // namespace tallyroot::host
