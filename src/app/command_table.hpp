#pragma once
// The one table of bridge commands. An entry names its command, reads the
// call's arguments into its own record (command_args.hpp), declares what it
// needs of the tree slot, and runs its handler. The needs are checked here,
// in one place and in the order declared, under the lock the entry asks for;
// the handler starts with that lock still held, so that what was checked
// still holds, and may let it go early.

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/command_args.hpp"
#include "app/command_surface.hpp"
#include "app/event_sink.hpp"
#include "app/reply.hpp"
#include "app/wire_errors.hpp"

namespace tallyroot {

// How the tree slot is held while the needs are checked and the handler runs.
enum class Lock { none, shared, exclusive };

enum class Need {
  tree,      // a tree is installed; else kNoScan
  current,   // the arguments' scan_id names the installed tree; else kStaleScan
  // The installed tree, if any, was not read from a file; else kReadOnlyScan.
  // A record with refuses_read_only() asks for it only when that is true.
  writable,
};

// Commands that may take long run apart from the one-at-a-time order of the
// others (see runs_apart).
enum class Runs { in_order, apart };

// The tree slot, held as the entry declared.
class TreeSlot {
 public:
  TreeSlot(AppState& app, Lock lock);

  // Valid while the slot is held.
  const std::shared_ptr<Tree>& tree() const { return app_.tree; }
  std::uint64_t generation() const { return app_.tree_generation; }
  bool read_only() const { return app_.tree_read_only; }

  // Lets the lock go before the handler ends: before a slow step, or before
  // another lock that may not be taken inside it.
  void release();

 private:
  AppState& app_;
  std::shared_lock<std::shared_mutex> shared_;
  std::unique_lock<std::shared_mutex> exclusive_;
};

// What a handler works with.
struct CommandContext {
  const std::shared_ptr<AppState>& app;
  const std::shared_ptr<EventSink>& sink;
  const HostFacilities& facilities;
  TreeSlot& slot;
};

// What a call carries before the entry runs it.
struct CommandCall {
  const std::shared_ptr<AppState>& app;
  const std::shared_ptr<EventSink>& sink;
  const HostFacilities& facilities;
  ArgReader& args;
};

struct CommandEntry {
  std::string_view name;
  Runs runs = Runs::in_order;
  Reply (*run)(const CommandCall& call);
  void (*describe)(nlohmann::json& args);
};

namespace command_detail {

template <typename Handler>
struct HandlerTraits;
template <typename Args>
struct HandlerTraits<Reply (*)(CommandContext&, const Args&)> {
  using ArgsType = Args;
};

template <typename Args>
concept NamesATree = requires(const Args& a) {
  { a.scan_id } -> std::convertible_to<std::uint64_t>;
};

template <typename Args>
std::optional<std::string_view> refusal(Need need, const TreeSlot& slot, const Args& args) {
  switch (need) {
    case Need::tree:
      if (!slot.tree()) return kNoScan;
      break;
    case Need::current:
      if constexpr (NamesATree<Args>) {
        if (args.scan_id != slot.generation()) return kStaleScan;
      }
      break;
    case Need::writable: {
      bool asks = true;
      if constexpr (requires { args.refuses_read_only(); }) asks = args.refuses_read_only();
      if (asks && slot.tree() && slot.read_only()) return kReadOnlyScan;
      break;
    }
  }
  return std::nullopt;
}

template <auto Handler, Lock L, Need... Needs>
Reply run(const CommandCall& call) {
  using Args = typename HandlerTraits<decltype(Handler)>::ArgsType;
  Args args;
  FieldReader reader(call.args);
  args.fields(reader);
  if (auto error = reader.error()) return fail(*error);
  if constexpr (requires { args.invalid(); }) {
    if (const std::string_view why = args.invalid(); !why.empty()) return fail(why);
  }
  TreeSlot slot(*call.app, L);
  std::optional<std::string_view> why;
  if (((why = refusal(Needs, slot, args)) || ...)) return fail(*why);
  CommandContext context{call.app, call.sink, call.facilities, slot};
  return Handler(context, args);
}

template <auto Handler>
void describe(nlohmann::json& out) {
  using Args = typename HandlerTraits<decltype(Handler)>::ArgsType;
  out = nlohmann::json::object();
  Args args;
  FieldDescriber describer(out);
  args.fields(describer);
}

}  // namespace command_detail

// An entry whose handler is `Handler(CommandContext&, const Args&)`, checked
// for `Needs` under `L` first.
template <auto Handler, Lock L = Lock::none, Need... Needs>
constexpr CommandEntry command(std::string_view name, Runs runs = Runs::in_order) {
  using Args = typename command_detail::HandlerTraits<decltype(Handler)>::ArgsType;
  static_assert(sizeof...(Needs) == 0 || L != Lock::none, "the needs are checked under the tree slot's lock");
  static_assert(((Needs != Need::current) && ...) || command_detail::NamesATree<Args>,
                "Need::current compares the arguments' scan_id");
  return CommandEntry{name, runs, &command_detail::run<Handler, L, Needs...>, &command_detail::describe<Handler>};
}

// Every bridge command the native side answers.
std::span<const CommandEntry> command_table();
const CommandEntry* find_command(std::string_view name);

// The table and the error texts as JSON, for the page's copy to be checked
// against: {"commands": {name: {argument: type}}, "errors": {name: text}}.
nlohmann::json describe_commands();

}  // namespace tallyroot
