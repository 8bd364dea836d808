// `tallyroot`: the command-line scan runs here; the window and the browser
// mode live in the companion program tallyroot-host, started in this
// process's place, so that a scan from the command line never loads GTK and
// WebKit (they cost some 90 ms and 50 MB at start).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli_scan.hpp"
#include "usage.hpp"
#include "utf8.hpp"

namespace {

using tallyroot::kUsage;

#if TALLYROOT_WITH_HOST
// Next to this program in a build tree; in libexec once installed.
int run_host(char** argv) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = ".";
  if (n > 0) {
    self[n] = 0;
    dir.assign(self);
    dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
  }
  int error = ENOENT;
  for (const std::string& candidate : {dir + "/tallyroot-host", dir + "/../libexec/tallyroot/tallyroot-host"}) {
    ::execv(candidate.c_str(), argv);
    if (errno != ENOENT) error = errno;
  }
  std::fprintf(stderr, "tallyroot: cannot start: tallyroot-host: %s\n", std::strerror(error));
  return 1;
}

bool is_regular_file(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) {
    // The answer is out and flushed: the process ends here, leaving the tree
    // and the thread pool to the system instead of taking them down first.
    // An address-checking build ends the usual way, for its leak check.
    const int status = tallyroot::run_cli_scan(argc, argv);
#if !defined(__SANITIZE_ADDRESS__)
    std::fflush(nullptr);
    ::_exit(status);
#else
    return status;
#endif
  }
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0)) {
    std::puts(tallyroot::kVersionText);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
#if TALLYROOT_WITH_HOST
  // `tallyroot PATH` opens the window on PATH; the host checks that it is a folder.
  // `tallyroot [--serve] --open FILE` opens a saved scan: FILE is checked here, before the host starts.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--open") == 0 && !is_regular_file(argv[i + 1])) {
      std::fprintf(stderr, "tallyroot: not a file: %s\n", tallyroot::to_utf8_lossy(argv[i + 1]).c_str());
      return 2;
    }
  }
  if (argc == 1 || std::strcmp(argv[1], "--serve") == 0 || (argc == 2 && argv[1][0] != '-') ||
      (argc == 3 && std::strcmp(argv[1], "--open") == 0))
    return run_host(argv);
#endif
  std::fputs(kUsage, stderr);
  return 2;
}
