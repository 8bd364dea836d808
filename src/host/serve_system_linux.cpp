#include "host/serve_system.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tallyroot::host {

void fill_random(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(out + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("tallyroot: getrandom");
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
}

std::size_t waiting_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 8, 16, 256);
}

void clear_socket_error() { errno = 0; }

std::string socket_error_text() { return std::strerror(errno ? errno : EADDRINUSE); }

namespace {

// The stop signals reach a thread of their own through a pipe: a handler
// works in every thread, also in those that libraries start before main()
// and that a blocked signal mask would not cover.
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const char byte = 1;
  (void)!::write(stop_pipe[1], &byte, 1);
}

}  // namespace

void take_stop_requests() {
  signal(SIGPIPE, SIG_IGN);
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
    std::perror("tallyroot: pipe");
    std::abort();
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void wait_for_stop() {
  char byte;
  while (::read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

void request_stop() { on_stop_signal(0); }

}  // namespace tallyroot::host
