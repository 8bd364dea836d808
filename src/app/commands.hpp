#pragma once
// The bridge commands over one shared application state.

#include <memory>
#include <string_view>

#include "app_state.hpp"
#include "command_surface.hpp"
#include "event_sink.hpp"

namespace tallyroot {

class Commands {
 public:
  Commands(std::shared_ptr<AppState> app, std::shared_ptr<EventSink> sink, HostFacilities facilities);

  // Checks the arguments, runs the command, answers its JSON or its error text.
  // Safe to call from several threads at once.
  Reply call(std::string_view command, std::string_view args_json);

  AppState& state() { return *app_; }

 private:
  Reply list_drives();
  Reply start_scan(std::string path, bool apparent);
  Reply cancel_scan();
  Reply trash(std::uint64_t scan_id, const std::vector<NodeId>& ids);
  Reply undo();
  Reply reveal(NodeId id);
  Reply list_folders(const std::string& path, bool files);

  std::shared_ptr<AppState> app_;
  std::shared_ptr<EventSink> sink_;
  HostFacilities facilities_;
};

// The error texts of the commands themselves.
inline constexpr std::string_view kUnknown = "onbekend";
inline constexpr std::string_view kNoScan = "geen scan";
// trash_items with ids of a tree that has since been replaced.
inline constexpr std::string_view kStaleScan = "verouderde scan";
inline constexpr std::string_view kNoFileManager = "tonen in bestandsbeheer is hier niet beschikbaar";

}  // namespace tallyroot
