// Where an export's time goes, on a tree scanned once:
//   export_cost DIR OUT_FOLDER [ROUNDS]
// Times, in alternating rounds, the text alone (formatting into a sink that
// drops it), the text written to a file without the flush to the disk, and
// the whole durable export_scan_file; prints each one's median.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/scan_export.hpp"
#include "ncdu_export.hpp"
#include "scanner.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyroot;
  if (argc < 3) {
    std::fputs("usage: export_cost DIR OUT_FOLDER [ROUNDS]\n", stderr);
    return 2;
  }
  const std::string out = std::string(argv[2]) + "/export-cost.json";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  ScanState state;
  ScanOutcome scanned = scan_path(argv[1], state);
  if (!scanned.tree) {
    std::fprintf(stderr, "export_cost: cannot scan %s\n", argv[1]);
    return 1;
  }
  const Tree& tree = *scanned.tree;
  std::vector<double> text, unflushed, durable;
  std::uint64_t bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    auto t = Clock::now();
    bytes = 0;
    export_ncdu(tree, {"bench", 0}, [&](std::string_view piece) {
      bytes += piece.size();
      return true;
    });
    text.push_back(ms_since(t));

    ::unlink(out.c_str());
    t = Clock::now();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || export_scan_fd(tree, fd).error != ExportError::none) return 1;
    ::close(fd);
    unflushed.push_back(ms_since(t));

    ::unlink(out.c_str());
    t = Clock::now();
    if (export_scan_file(tree, out).error != ExportError::none) return 1;
    durable.push_back(ms_since(t));
  }
  ::unlink(out.c_str());
  std::printf("%zu nodes, %llu bytes; medians of %d rounds:\n", tree.size(), static_cast<unsigned long long>(bytes),
              rounds);
  std::printf("  text only          %8.1f ms\n", median(text));
  std::printf("  written, no flush  %8.1f ms\n", median(unflushed));
  std::printf("  export_scan_file   %8.1f ms\n", median(durable));
  std::fflush(stdout);
  std::_Exit(0);
}
