#pragma once
// The bridge commands, independent of how messages travel: the window and the
// browser mode both hand every call to CommandSurface::call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "event_sink.hpp"

namespace tallyroot {

struct Reply {
  bool ok = false;
  std::string text;  // ok: the compact JSON result; otherwise the error text
  // A failure told in English for a person at a terminal, where the command
  // has such a text (a saved scan that cannot be read); else empty.
  std::string terminal_text = {};
};

// Facilities only the host can provide.
struct HostFacilities {
  // Shows `path` (raw bytes) selected in the file manager; the error text on failure.
  std::function<std::optional<std::string>(const std::string& path)> reveal;
  // The application's own data folder, where the snapshots of scans are kept
  // (below "history/"); empty: none are kept.
  std::string data_folder;
};

// Commands that may take long (reading a saved scan of any size). A host
// runs them apart from its one-at-a-time order of the others and answers
// them when they end; cancel_scan ends them early, answered kCancelledOpen.
bool runs_apart(std::string_view command);

// The answer of a command that runs apart and was cancelled: by a newer scan
// or file, by Stop, or because the program is stopping.
inline constexpr std::string_view kCancelledOpen = "afgebroken";

class CommandSurface {
 public:
  CommandSurface(std::shared_ptr<EventSink> sink, HostFacilities facilities);
  ~CommandSurface();
  CommandSurface(const CommandSurface&) = delete;
  CommandSurface& operator=(const CommandSurface&) = delete;

  // Runs one command with its JSON object of arguments (text). Safe to call
  // from any thread.
  Reply call(std::string_view command, std::string_view args_json);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyroot
