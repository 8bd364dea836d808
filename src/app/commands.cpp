/*
 * Looks a command up by name, parses its arguments and runs its table entry with the state, sink
 * and facilities that all calls share. An unknown name or unusable arguments are answered with a
 * failure before the entry runs.
 */
#include "app/commands.hpp"

#include "app/args.hpp"
#include "app/command_table.hpp"
#include "app/history_commands.hpp"

namespace tallyroot {
namespace {

// Events of a surface built without a sink go nowhere.
class NoSink : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace

Commands::Commands(std::shared_ptr<AppState> app, std::shared_ptr<EventSink> sink, HostFacilities facilities)
    : app_(std::move(app)), sink_(std::move(sink)), facilities_(std::move(facilities)) {
  // Replaced before any call can run, so handlers may emit without testing for null.
  if (!sink_) sink_ = std::make_shared<NoSink>();
  open_history(*app_, facilities_.data_folder);
}

Reply Commands::call(std::string_view command, std::string_view args_json) {
  const CommandEntry* entry = find_command(command);
  if (!entry) return fail("unknown command " + printable_command(command));
  ArgReader args(command, args_json);
  if (!args.ok()) return fail(*args.error());
  return entry->run(CommandCall{app_, sink_, facilities_, args});
}

}  // namespace tallyroot
