/*
 * Scans one folder again through the tree's refresh and answers with either its error text or one
 * JSON object, appended piece by piece to a string.
 */
#include "app/refresh_commands.hpp"

#include "app/folder_refresh.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {

Reply refresh_folder(CommandContext& c, const RefreshArgs& a) {
  const RefreshOutcome outcome = tallyroot::refresh_folder(*c.app, a.id, a.scan_id);
  if (outcome.error) return fail(*outcome.error);
  std::string out;
  write_refresh_reply(out, outcome.result);
  return ok(std::move(out));
}

void write_refresh_reply(std::string& out, const RefreshResult& r) {
  out += "{\"scanId\":";
  write_uint(out, r.scan_id);
  out += ",\"from\":";
  write_uint(out, r.from);
  out += ",\"id\":";
  write_uint(out, r.splice.folder);
  out += ",\"end\":";
  write_uint(out, r.splice.old_end);
  out += ",\"shift\":";
  // Both ends are widened to signed before the subtraction, so a folder that shrank gives a
  // negative shift: old end 120 and new end 100 write -20.
  write_int(out, std::int64_t{r.splice.new_end} - std::int64_t{r.splice.old_end});
  out += ",\"size\":";
  write_uint(out, r.size);
  out += ",\"files\":";
  write_uint(out, r.files);
  out += ",\"rootSize\":";
  write_uint(out, r.root_size);
  out += ",\"rootFiles\":";
  write_uint(out, r.root_files);
  out += '}';
}

}  // namespace tallyroot::handlers
