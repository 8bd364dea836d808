// Refreshes one folder of a scanned tree again and again, a file appearing
// and going between refreshes, and prints the process's resident memory:
//   refresh_rss ROOT FOLDER [REFRESHES]
// FOLDER lies below ROOT. A line every 100 refreshes: refreshes so far,
// resident MB now, peak resident MB so far, node count.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/folder_refresh.hpp"
#include "process_memory.hpp"
#include "scanner.hpp"

int main(int argc, char** argv) {
  using namespace tallyroot;
  if (argc < 3) {
    std::fputs("usage: refresh_rss ROOT FOLDER [REFRESHES]\n", stderr);
    return 2;
  }
  const std::string root = argv[1], folder = argv[2];
  const int refreshes = argc > 3 ? std::atoi(argv[3]) : 1000;
  AppState app;
  {
    ScanState state;
    ScanOutcome out = scan_path(root, state);
    if (out.status != ScanStatus::finished) {
      std::fputs("refresh_rss: the scan failed\n", stderr);
      return 1;
    }
    install_tree(app, std::move(*out.tree), 1);
  }
  const std::string extra = folder + "/refresh-rss-extra.bin";
  std::printf("refreshes  rss_mb  peak_mb  nodes\n");
  for (int i = 1; i <= refreshes; ++i) {
    if (i % 2)
      std::ofstream(extra) << std::string(4096, 'x');
    else
      std::filesystem::remove(extra);
    const auto at = find_folder(app, folder);
    if (!at) {
      std::fputs("refresh_rss: the folder is not in the tree\n", stderr);
      return 1;
    }
    const RefreshOutcome out = refresh_folder(app, at->id, at->scan_id);
    if (out.error) {
      std::fprintf(stderr, "refresh_rss: %.*s\n", static_cast<int>(out.error->size()), out.error->data());
      return 1;
    }
    if (i % 100 == 0 || i == 1) {
      const bench::ResidentMib rss = bench::resident_mib();
      std::printf("%9d  %6.1f  %7.1f  %zu\n", i, rss.now, rss.peak, app.tree->size());
    }
  }
  std::filesystem::remove(extra);
  return 0;
}
