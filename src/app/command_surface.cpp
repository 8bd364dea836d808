/*
 * Passes each call on to the Commands object behind the surface, and lets a filter command
 * announce itself before its turn comes. ArrivingCommand puts the new ask where
 * this_threads_filter_ask() refers to and restores the previous one when it ends, so marks can
 * nest.
 */
#include "app/command_surface.hpp"

#include "app/command_args.hpp"
#include "app/command_table.hpp"
#include "app/commands.hpp"
#include "app/filter_commands.hpp"

namespace tallyroot {

struct CommandSurface::Impl {
  Commands commands;
};

bool runs_apart(std::string_view command) {
  const CommandEntry* entry = find_command(command);
  return entry && entry->runs == Runs::apart;
}

namespace {

// Whether set_filter would refuse `args_json` before it changed anything.
bool refused_filter(std::string_view args_json) {
  ArgReader args("set_filter", args_json);
  FieldReader reader(args);
  handlers::FilterArgs filter;
  filter.fields(reader);
  // These are the argument checks the command table makes before it runs a handler, in the same
  // order. Whether a tree is installed is not looked at here.
  return reader.error() || !filter.invalid().empty();
}

}  // namespace

ArrivingCommand::ArrivingCommand(std::string_view command, std::string_view args_json)
    : previous_(handlers::this_threads_filter_ask()) {
  if (command != "set_filter" && command != "clear_filter") return;
  if (command == "set_filter" && refused_filter(args_json)) return;
  handlers::this_threads_filter_ask() = handlers::announce_filter_ask();
  marked_ = true;
}

ArrivingCommand::~ArrivingCommand() {
  if (marked_) handlers::this_threads_filter_ask() = previous_;
}

CommandSurface::CommandSurface(std::shared_ptr<EventSink> sink, HostFacilities facilities)
    : impl_(std::make_unique<Impl>(Impl{Commands(std::make_shared<AppState>(), std::move(sink), std::move(facilities))})) {}

CommandSurface::~CommandSurface() = default;

Reply CommandSurface::call(std::string_view command, std::string_view args_json) {
  return impl_->commands.call(command, args_json);
}

}  // namespace tallyroot
