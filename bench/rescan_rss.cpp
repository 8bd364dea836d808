// Scans one folder again and again through the real scan job and prints the
// process's resident memory after each scan:
//   rescan_rss PATH [SCANS]
// Each line: scan number, resident MB now, peak resident MB so far, node count.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/event_sink.hpp"
#include "app/scan_job.hpp"
#include "process_memory.hpp"

namespace {

struct QuietSink : tallyroot::EventSink {
  void emit(std::string_view, std::string) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: rescan_rss PATH [SCANS]\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  const int scans = argc > 2 ? std::atoi(argv[2]) : 20;
  auto app = std::make_shared<tallyroot::AppState>();
  auto sink = std::make_shared<QuietSink>();
  std::printf("scan  rss_mb  peak_mb  nodes\n");
  for (int i = 1; i <= scans; ++i) {
    auto state = std::make_shared<tallyroot::ScanState>();
    tallyroot::spawn_scan(app, path, state, sink, static_cast<std::uint64_t>(i));
    if (!app->threads.wait_idle(std::chrono::minutes(30))) {
      std::fputs("rescan_rss: a scan did not end\n", stderr);
      return 1;
    }
    std::size_t nodes = 0;
    {
      std::shared_lock lock(app->tree_mutex);
      if (app->tree) nodes = app->tree->size();
    }
    const tallyroot::bench::ResidentMib rss = tallyroot::bench::resident_mib();
    std::printf("%4d  %6.1f  %7.1f  %zu\n", i, rss.now, rss.peak, nodes);
    std::fflush(stdout);
  }
  return 0;
}
