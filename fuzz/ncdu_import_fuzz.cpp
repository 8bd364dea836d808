// Feeds the ncdu importer arbitrary files. Every input must either fail with
// a text that names a place, or give a tree that our export writes and the
// importer reads back to the same totals and the same text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ncdu_export.hpp"
#include "ncdu_import.hpp"

namespace {

using namespace tallyroot;

std::string exported(const Tree& tree) {
  std::string out;
  export_ncdu(tree, {"fuzz", 0}, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ImportOptions options;
  options.apparent = size % 2 == 1;
  options.max_depth = 2000;
  ImportOutcome first = import_ncdu_text(input, options);
  if (!first.tree) {
    if (first.error.empty()) std::abort();
    return 0;
  }
  const std::string text = exported(*first.tree);
  ImportOutcome second = import_ncdu_text(text, options);
  if (!second.tree) std::abort();
  if (second.tree->node(0).size != first.tree->node(0).size) std::abort();
  if (second.tree->size() != first.tree->size()) std::abort();
  if (exported(*second.tree) != text) std::abort();
  return 0;
}
