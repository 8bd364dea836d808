/*
 * Streams a tree in ncdu's format, stamped with the program's version and the current time, to a
 * writer the caller supplies.
 */
#include "app/scan_export.hpp"

#include <ctime>

#include "ncdu_export.hpp"
#include "usage.hpp"

namespace tallyroot {

bool stream_export(const Tree& tree, const std::function<bool(std::string_view)>& write, std::uint64_t& bytes) {
  return export_ncdu(tree, {kVersionNumber, static_cast<std::int64_t>(std::time(nullptr))},
                     [&](std::string_view piece) {
                       if (!write(piece)) return false;
                       // Counted after the write succeeded, so a refused piece adds nothing.
                       bytes += piece.size();
                       return true;
                     });
}

}  // namespace tallyroot
