#pragma once
// get_documents_folder: where the page's save dialog starts when the user
// has not saved anywhere yet.

#include "app/command_table.hpp"

namespace tallyroot::handlers {

// → the documents folder (or the home folder) as a string, or null.
Reply get_documents_folder(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
