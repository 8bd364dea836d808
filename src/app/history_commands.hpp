#pragma once
// The history's bridge commands: list_snapshots, compare_snapshot,
// get_changes, get_growth and clear_history.

#include <optional>
#include <string>
#include <string_view>

#include "app_state.hpp"
#include "command_surface.hpp"

namespace tallyroot {

inline constexpr std::string_view kNotFound = "niet gevonden";
inline constexpr std::string_view kNoComparison = "geen vergelijking";
inline constexpr std::string_view kUnreadableSnapshot = "onleesbare momentopname";

// Keeps snapshots below `data_folder` from now on; an empty folder keeps none.
void open_history(AppState& app, const std::string& data_folder);

// Queues the tree of generation `generation` for saving, if it is still the
// current one. Returns at once.
void save_to_history(AppState& app, std::uint64_t generation);

// Runs a history command; nothing when `command` is not one of them.
std::optional<Reply> history_command(AppState& app, std::string_view command, std::string_view args_json);

}  // namespace tallyroot
