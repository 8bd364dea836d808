#pragma once
// A private X server and session bus for tests that open windows.

#include <string>
#include <sys/types.h>

namespace tallyroot::host::test_support {

class Xvfb {
 public:
  // Starts Xvfb on a free display and points DISPLAY at it. available() is
  // false, with the reason, when Xvfb is not installed or does not start.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool available() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string why_not_;
};

// A session bus of its own (dbus-daemon), so that nothing is started through
// X11 autolaunch, which outlives the tests and signals their process group.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  bool available() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace tallyroot::host::test_support
