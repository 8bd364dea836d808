#pragma once
// Where the native side's events leave for the page. The host implements it
// (window or browser mode); tests record the events.

#include <string>
#include <string_view>

namespace tallyroot {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from scan threads, the opener's thread and the follow's watch,
  // never from a command. `event` is "scan-progress", "scan-done",
  // "scan-error", "reveal-failed", "folders-changed", "follow-limit" or
  // "tree-refreshed";
  // `payload_json` is compact JSON.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace tallyroot
