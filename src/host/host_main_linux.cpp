// The window and the browser mode. `tallyroot` starts this program for them, so
// that a command-line scan never loads the desktop libraries.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/command_surface.hpp"
#include "usage.hpp"
#include "host/program.hpp"
#include "host/window_linux.hpp"

namespace {

using tallyroot::kUsage;
using tallyroot::host::facilities;
using tallyroot::host::start_path_from;
using tallyroot::host::with_start;

// Every connection of the browser mode and every folder the scanner has open
// holds a descriptor; the soft limit (often 1024) is raised to the hard one.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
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
  if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) finish(tallyroot::host::serve_command(argc, argv));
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
