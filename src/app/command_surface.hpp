#pragma once
// The bridge commands, independent of how messages travel: the window and the
// browser mode both hand every call to CommandSurface::call.

#include <cstdint>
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

// Marks a command as it reaches a host that may run several calls at once,
// before it waits for its turn, for as long as it lives; the command then
// runs on the same thread. A set_filter or clear_filter marked so overtakes
// an earlier set_filter whose pass is still under way: that one stops and
// answers kCancelledOpen. Unmarked calls are never stopped. A set_filter
// whose arguments are refused overtakes nothing: it changes no filter, so
// the one before it must still land.
class ArrivingCommand {
 public:
  explicit ArrivingCommand(std::string_view command, std::string_view args_json = "{}");
  ~ArrivingCommand();
  ArrivingCommand(const ArrivingCommand&) = delete;
  ArrivingCommand& operator=(const ArrivingCommand&) = delete;

 private:
  std::uint64_t previous_;
  bool marked_ = false;
};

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
