/*
 * Starts a private X server and a private D-Bus session bus as child processes and publishes each
 * through the environment. Both constructors fork, exec the server with a pipe as its output, and
 * read one line from it: the display number or the bus address. The variables are set only once
 * that line has arrived, so code that reads them must start after construction.
 */
#include "host/tests/xvfb_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tallyroot::host::test_support {

Xvfb::Xvfb() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) {
    why_not_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why_not_ = "pipe failed";
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);  // -displayfd writes the display number here
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early gives end of file at once instead
  // of a wait for the timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The ten seconds count per byte, not for the whole line. Output "99" and a newline gives
  // display ":99".
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid < 0 || number.empty()) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    why_not_ = "Xvfb did not start";
    return;
  }
  pid_ = pid;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  // With this variable left set, GTK could open the Wayland desktop instead of the private X
  // server.
  unsetenv("WAYLAND_DISPLAY");
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

SessionBus::SessionBus() {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string address;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  // An empty address means failure or timeout; a child that did start is ended and reaped.
  if (pid < 0 || address.empty()) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return;
  }
  pid_ = pid;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

// The bus is left running until the process ends (it goes then, through
// PR_SET_PDEATHSIG): a session bus that closes under a live connection makes
// GDBus end the process with SIGTERM.
SessionBus::~SessionBus() = default;

}  // namespace tallyroot::host::test_support
