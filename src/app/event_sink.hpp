#pragma once
// Where the scan job's events leave the native side. The host implements it
// (window or browser mode); tests record the events.

#include <string>
#include <string_view>

namespace tallyroot {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from scan threads, never from a command. `event` is "scan-progress",
  // "scan-done" or "scan-error"; `payload_json` is compact JSON.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace tallyroot
