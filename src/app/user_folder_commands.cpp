/*
 * Answers with the folder as an escaped JSON string, or with the bare JSON null when there is
 * none.
 */
#include "app/user_folder_commands.hpp"

#include "app/user_folders.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {

Reply get_documents_folder(CommandContext&, const NoArgs&) {
  const std::optional<std::string> folder = documents_folder();
  if (!folder) return ok("null");
  std::string out;
  write_string(out, *folder);
  return ok(std::move(out));
}

}  // namespace tallyroot::handlers
