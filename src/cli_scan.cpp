#include "cli_scan.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_filter.hpp"
#include "queries.hpp"
#include "saturating.hpp"
#include "app/scan_export.hpp"
#include "cpu_budget.hpp"
#include "exclusions.hpp"
#include "scanner.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

std::atomic<bool>* g_cancel = nullptr;

// The process ends right after the answer is printed: freeing millions of
// nodes first would only delay the exit, so the last tree is left to the
// system. It stays reachable from here.
Tree* g_last_tree = nullptr;

// While it lives, Ctrl+C (and SIGTERM, or on Windows Ctrl+Break and the
// console closing) cancels the scan instead of ending the process.
#ifdef _WIN32
BOOL WINAPI on_interrupt(DWORD kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return FALSE;
  if (g_cancel) g_cancel->store(true);
  return TRUE;
}

class InterruptCancels {
 public:
  InterruptCancels() { SetConsoleCtrlHandler(on_interrupt, TRUE); }
  ~InterruptCancels() { SetConsoleCtrlHandler(on_interrupt, FALSE); }
};

constexpr int kStandardOutput = 1;
#else
extern "C" void on_interrupt(int) {
  if (g_cancel) g_cancel->store(true);
}

class InterruptCancels {
 public:
  InterruptCancels() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~InterruptCancels() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

constexpr int kStandardOutput = STDOUT_FILENO;
#endif

// 0 when the export went through, else the exit status after saying why.
int refuse_export(const std::string& path, const ExportResult& r) {
  const char* why = nullptr;
  switch (r.error) {
    case ExportError::none: return 0;
    case ExportError::exists: why = "the file exists already"; break;
    case ExportError::no_folder: why = "its folder does not exist"; break;
    case ExportError::disk_full: why = "the disk is full"; break;
    case ExportError::other: why = r.text.c_str(); break;
  }
  std::fprintf(stderr, "tallyroot: cannot export to %s: %s\n", to_utf8_lossy(path).c_str(), why);
  return r.error == ExportError::other || r.error == ExportError::disk_full ? 1 : 2;
}

// Prints the answer on standard output and flushes it, so that an answer
// that could not be written (a full disk) fails the command
// instead of being lost after it reported success.
int print_answer(const nlohmann::ordered_json& out) {
  std::cout << out.dump() << '\n' << std::flush;
  if (std::cout.good()) return 0;
  std::fputs("tallyroot: cannot write the answer to standard output\n", stderr);
  return 1;
}

int usage() {
  std::fputs(
      "usage: tallyroot scan PATH [--top N] [--apparent-size] [--export FILE]\n"
      "                      [--exclude PATTERN]... [--exclude-from FILE] [--exclude-caches]\n"
      "                      [--name PATTERN] [--category NAME[,NAME]...]... [--min-size SIZE]\n"
      "                      [--older-than AGE] [--newer-than AGE]\n"
      "                      [--threads N]\n",
      stderr);
  return 2;
}

// The pool size of `--threads N`, else of TALLYROOT_THREADS; 0 leaves it to
// the scan. -1 after saying why the count cannot be used.
int thread_count(const char* asked) {
  if (asked != nullptr) {
    if (const std::optional<unsigned> n = parse_thread_count(asked)) return static_cast<int>(*n);
    std::fprintf(stderr, "tallyroot: --threads needs a whole number from 1 to %u, not \"%s\"\n", kMaxPoolThreads,
                 to_utf8_lossy(asked).c_str());
    return -1;
  }
  bool bad = false;
  if (const std::optional<unsigned> n = threads_from_environment(bad)) return static_cast<int>(*n);
  if (!bad) return 0;
  std::fprintf(stderr, "tallyroot: %s needs a whole number from 1 to %u, not \"%s\"\n", kThreadsVariable,
               kMaxPoolThreads, to_utf8_lossy(std::getenv(kThreadsVariable)).c_str());
  return -1;
}

}  // namespace

int run_cli_scan(int argc, char** argv) { return run_cli_scan(argc, argv, scan_path); }

int run_cli_scan(int argc, char** argv, const std::function<ScanOutcome(const std::string&, ScanState&)>& scan) {
  // argv[0] is the program, argv[1] is "scan".
  std::string path;
  bool have_path = false;
  unsigned long long top = 0;
#ifdef _WIN32
  bool apparent = true;  // a Windows listing gives each file's length only
#else
  bool apparent = false;
#endif
  std::string export_path;  // "-": standard output
  ExclusionRules rules;
  CliFilterOptions filter_options(static_cast<std::int64_t>(std::time(nullptr)));
  const char* threads_asked = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string why;
    switch (filter_options.take(argc, argv, i, why)) {
      case CliFilterOptions::Take::not_mine: break;
      case CliFilterOptions::Take::taken: continue;
      case CliFilterOptions::Take::missing: return usage();
      case CliFilterOptions::Take::bad:
        std::fprintf(stderr, "tallyroot: %s\n", why.c_str());
        return 2;
    }
    if (arg == "--apparent-size") {
      apparent = true;
    } else if (arg == "--exclude") {
      if (i + 1 >= argc) return usage();
      rules.patterns.emplace_back(argv[++i]);
    } else if (arg == "--exclude-from") {
      if (i + 1 >= argc) return usage();
      std::string why;
      if (!read_pattern_file(argv[++i], rules.patterns, why)) {
        std::fprintf(stderr, "tallyroot: %s\n", to_utf8_lossy(why).c_str());
        return 2;
      }
    } else if (arg == "--exclude-caches") {
      rules.caches = true;
    } else if (arg == "--export") {
      if (i + 1 >= argc || argv[i + 1][0] == 0) return usage();
      export_path = argv[++i];
    } else if (arg == "--threads") {
      if (i + 1 >= argc) return usage();
      threads_asked = argv[++i];
    } else if (arg == "--top") {
      if (i + 1 >= argc) return usage();
      const std::string n = argv[++i];
      char* end = nullptr;
      errno = 0;
      top = std::strtoull(n.c_str(), &end, 10);
      if (n.empty() || n[0] == '-' || *end != 0 || errno == ERANGE) {
        std::fprintf(stderr, "tallyroot: --top needs a whole number, not \"%s\"\n", to_utf8_lossy(n).c_str());
        return 2;
      }
    } else if (!have_path) {
      path = arg;
      have_path = true;
    } else {
      return usage();
    }
  }
  if (!have_path) return usage();
  std::string filter_why;
  const std::optional<FilterSpec> filter = filter_options.finish(filter_why);
  if (!filter) {
    std::fprintf(stderr, "tallyroot: %s\n", filter_why.c_str());
    return 2;
  }
  const int threads = thread_count(threads_asked);
  if (threads < 0) return 2;
  // A file that cannot be written is found out before the scan, not after.
  if (!export_path.empty() && export_path != "-") {
    if (int status = refuse_export(export_path, check_export_target(export_path))) return status;
  }

  ScanState state;
  state.apparent = apparent;
  state.threads = static_cast<unsigned>(threads);
  if (!rules.empty()) {
    std::string why;
    auto compiled = Exclusions::make(std::move(rules), why);
    if (!compiled) {
      std::fprintf(stderr, "tallyroot: %s\n", to_utf8_lossy(why).c_str());
      return 2;
    }
    state.exclusions = std::make_shared<const Exclusions>(std::move(*compiled));
  }
  g_cancel = &state.cancel;
  const auto started = std::chrono::steady_clock::now();
  ScanOutcome outcome;
  {
    InterruptCancels interrupts;
    outcome = scan(path, state);
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  g_cancel = nullptr;

  switch (outcome.status) {
    case ScanStatus::not_found:
      std::fprintf(stderr, "tallyroot: not a folder: %s\n", to_utf8_lossy(path).c_str());
      return 2;
    case ScanStatus::cancelled:
      std::fputs("tallyroot: scan cancelled\n", stderr);
      return 130;
    case ScanStatus::too_many:
      std::fprintf(stderr, "tallyroot: too many files and folders to count (more than %llu): %s\n",
                   static_cast<unsigned long long>(kMaxTreeEntries), to_utf8_lossy(path).c_str());
      return 1;
    case ScanStatus::finished:
      break;
  }

  delete g_last_tree;  // a previous call's, in the same process
  g_last_tree = new Tree(std::move(*outcome.tree));
  outcome.tree.reset();
  Tree& tree = *g_last_tree;
  // Under a filter the totals and the largest files are of the matching files.
  if (!filter->empty()) tree.set_filter(compute_filter(tree, *filter));
  nlohmann::ordered_json out;
  out["path"] = to_utf8_lossy(path);
  out["size"] = shown_size(tree, 0);
  // A total at the ceiling of 64 bits is the least the folder holds.
  if (saturated(shown_size(tree, 0))) out["sizeSaturated"] = true;
  out["files"] = shown_files(tree, 0);
  if (tree.filter()) out["filter"] = describe_filter(*filter, tree.node(0).size, tree.files(0));
  out["dirs"] = state.dirs.load();
  out["denied"] = state.denied.load();
  out["elapsedMs"] = static_cast<std::uint64_t>(elapsed);
  out["measure"] = tree.apparent() ? "apparent" : "disk";
  if (tree.excluded) {
    auto& left_out = out["excluded"];
    left_out["entries"] = tree.excluded->count;
    left_out["bytes"] = tree.excluded->bytes;
  }
  if (top > 0) {
    auto& list = out["top"] = nlohmann::ordered_json::array();
    for (const Item& it : largest_files(tree, 0, top)) {
      nlohmann::ordered_json e;
      e["path"] = to_utf8_lossy(node_path(tree, it.id).value_or(""));
      e["size"] = it.size;
      list.push_back(std::move(e));
    }
  }
  // An export is of the whole tree, whatever the filter.
  tree.set_filter(nullptr);
  if (export_path.empty()) return print_answer(out);
  if (export_path == "-") {
    // The tree takes standard output; the totals go to standard error.
    std::cout.flush();
    const int status = refuse_export("-", export_scan_fd(tree, kStandardOutput));
    std::cerr << out.dump() << '\n';
    return status;
  }
  if (int status = refuse_export(export_path, export_scan_file(tree, export_path))) return status;
  return print_answer(out);
}

}  // namespace tallyroot
