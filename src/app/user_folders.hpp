#pragma once
// The user's own folders, as the system names them.

#include <optional>
#include <string>

namespace tallyroot {

// Where a file the user saves goes unless they pick another folder: the
// user's documents folder, or their home folder when there is no documents
// folder; nothing when neither is an existing folder. Read anew at every call.
std::optional<std::string> documents_folder();

}  // namespace tallyroot
