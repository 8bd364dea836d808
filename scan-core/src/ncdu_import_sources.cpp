// Where an import reads from: a text in memory. Files are read by the
// platform's import_ncdu_file.

#include <algorithm>
#include <cstring>

#include "ncdu_import.hpp"

namespace tallyroot {

ImportOutcome import_ncdu_text(std::string_view text, const ImportOptions& options) {
  std::size_t at = 0;
  return import_ncdu(
      [&](char* buffer, std::size_t capacity) -> long {
        const std::size_t n = std::min(capacity, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      options);
}

}  // namespace tallyroot
