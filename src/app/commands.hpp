#pragma once
// The bridge commands over one shared application state.

#include <memory>
#include <string_view>

#include "app/app_state.hpp"
#include "app/command_surface.hpp"
#include "app/event_sink.hpp"
#include "app/wire_errors.hpp"

namespace tallyroot {

class Commands {
 public:
  Commands(std::shared_ptr<AppState> app, std::shared_ptr<EventSink> sink, HostFacilities facilities);

  // Checks the arguments, runs the command, answers its JSON or its error text.
  // Safe to call from several threads at once.
  Reply call(std::string_view command, std::string_view args_json);

  AppState& state() { return *app_; }

 private:
  std::shared_ptr<AppState> app_;
  std::shared_ptr<EventSink> sink_;
  HostFacilities facilities_;
};

}  // namespace tallyroot
