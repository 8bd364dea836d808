// Times the ncdu JSON export and import on a real tree:
//   ncdu_file export DIR FILE [--apparent]   scans DIR, then writes FILE (timed alone)
//   ncdu_file import FILE [--max-memory=BYTES] [--apparent]
//                                            reads FILE into a tree, within a
//                                            memory limit (by default half of
//                                            what the system has available)
// Each prints one line with the figures; hyperfine compares the import with
// `ncdu -f FILE -o /dev/null` (see bench/compare.sh for the set-up).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ncdu_import.hpp"
#include "app/scan_export.hpp"
#include "scanner.hpp"

namespace {

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyroot;
  const bool apparent = argc > 1 && std::strcmp(argv[argc - 1], "--apparent") == 0;
  if (argc >= 4 && std::strcmp(argv[1], "export") == 0) {
    ScanState state;
    state.apparent = apparent;
    ScanOutcome scanned = scan_path(argv[2], state);
    if (!scanned.tree) {
      std::fprintf(stderr, "ncdu_file: cannot scan %s\n", argv[2]);
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    ExportResult r = export_scan_file(*scanned.tree, argv[3]);
    const double ms = ms_since(started);
    if (r.error != ExportError::none) {
      std::fprintf(stderr, "ncdu_file: %s\n", r.text.c_str());
      return 1;
    }
    std::printf("exported %zu nodes, %llu bytes in %.1f ms\n", scanned.tree->size(),
                static_cast<unsigned long long>(r.bytes), ms);
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (argc >= 3 && std::strcmp(argv[1], "import") == 0) {
    ImportOptions options;
    options.apparent = apparent;
    for (int i = 3; i < argc; ++i)
      if (std::strncmp(argv[i], "--max-memory=", 13) == 0) options.max_memory = std::strtoull(argv[i] + 13, nullptr, 10);
    const auto started = std::chrono::steady_clock::now();
    ImportOutcome r = import_ncdu_file(argv[2], options);
    const double ms = ms_since(started);
    if (!r.tree) {
      std::fprintf(stderr, "ncdu_file: %s\n", import_error_text(r.failure, TextLanguage::english).c_str());
      return 1;
    }
    std::printf("imported %zu nodes, %llu bytes in %.1f ms\n", r.tree->size(),
                static_cast<unsigned long long>(r.tree->node(0).size), ms);
    std::fflush(stdout);
    std::_Exit(0);  // like the command line, the tree is left to the system
  }
  std::fputs("usage: ncdu_file export DIR FILE [--apparent] | ncdu_file import FILE [--max-memory=BYTES] [--apparent]\n", stderr);
  return 2;
}
