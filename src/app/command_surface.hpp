#pragma once
// The bridge commands, independent of how messages travel: the window and the
// browser mode both hand every call to CommandSurface::call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/event_sink.hpp"
#include "app/reply.hpp"
#include "app/wire_errors.hpp"

namespace tallyroot {

// Facilities only the host can provide.
struct HostFacilities {
  // Shows `path` (raw bytes) selected in the file manager; the error text on failure.
  std::function<std::optional<std::string>(const std::string& path)> reveal;
  // The application's own data folder, where the snapshots of scans are kept
  // (below "history/"); empty: none are kept.
  std::string data_folder;
  // Shows the desktop's trash in the file manager; the error text on failure.
  std::function<std::optional<std::string>()> open_trash = nullptr;
};

// Commands that may take long (reading a saved scan of any size). A host
// runs them apart from its one-at-a-time order of the others and answers
// them when they end; cancel_scan ends them early, answered kCancelledOpen.
bool runs_apart(std::string_view command);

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
