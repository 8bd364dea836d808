#include "app/command_surface.hpp"

#include "app/command_table.hpp"
#include "app/commands.hpp"

namespace tallyroot {

struct CommandSurface::Impl {
  Commands commands;
};

bool runs_apart(std::string_view command) {
  const CommandEntry* entry = find_command(command);
  return entry && entry->runs == Runs::apart;
}

CommandSurface::CommandSurface(std::shared_ptr<EventSink> sink, HostFacilities facilities)
    : impl_(std::make_unique<Impl>(Impl{Commands(std::make_shared<AppState>(), std::move(sink), std::move(facilities))})) {}

CommandSurface::~CommandSurface() = default;

Reply CommandSurface::call(std::string_view command, std::string_view args_json) {
  return impl_->commands.call(command, args_json);
}

}  // namespace tallyroot
