// A drive's account is not offered on Windows yet: no facts, so the page
// shows no account panel.

#include "app/drive_account.hpp"

namespace tallyroot {

std::optional<DriveFacts> drive_facts(const std::string&, Deadline) { return std::nullopt; }

}  // namespace tallyroot
