#pragma once
// A private X server for tests that open windows.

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

}  // namespace tallyroot::host::test_support
