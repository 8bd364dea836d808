// Measures following a folder tree:
//   follow_watch DIR idle SECONDS     CPU time of the watch while nothing changes
//   follow_watch DIR burst [WRITES] [FOLDERS]
//                                     WRITES appends (default 1000) spread evenly over one
//                                     second across FOLDERS folders (default 10) below DIR,
//                                     then the time from the last write until every one of
//                                     those folders has been handed out after it
//   follow_watch DIR refresh [WRITES] [FOLDERS] [SUB]
//                                     the whole program: DIR is scanned and followed, the
//                                     same burst goes to FOLDERS folders made below DIR/SUB
//                                     beforehand, and the time from the last write until the
//                                     shown tree's total holds every byte written is reported
// The first two place the watches and report how long that took.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "app/wire.hpp"
#include "app/tree_watch.hpp"
#include "scanner.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// FOLDERS folders named follow-burst-N made below `below`.
std::vector<std::string> make_burst_folders(const std::string& below, int folder_count) {
  std::vector<std::string> folders;
  for (int i = 0; i < folder_count; ++i) {
    folders.push_back(below + "/follow-burst-" + std::to_string(i));
    std::filesystem::create_directories(folders.back());
  }
  return folders;
}

struct Burst {
  bool written = false;
  Clock::time_point first, last;
};

// WRITES appends of 4 KiB to burst.log in each folder in turn, spread evenly
// over one second; `written` is false where a file would not open or take
// a whole block.
Burst write_burst(const std::vector<std::string>& folders, int writes) {
  Burst burst;
  std::vector<int> fds;
  for (const auto& f : folders) {
    const int fd = ::open((f + "/burst.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "cannot open %s/burst.log: %s\n", f.c_str(), std::strerror(errno));
      for (int open_fd : fds) ::close(open_fd);
      return burst;
    }
    fds.push_back(fd);
  }
  const char block[4096] = {};
  burst.first = Clock::now();
  burst.written = true;
  for (int i = 0; i < writes && burst.written; ++i) {
    std::this_thread::sleep_until(burst.first + std::chrono::microseconds(1'000'000LL * i / writes));
    burst.written = ::write(fds[i % fds.size()], block, sizeof block) == sizeof block;
  }
  burst.last = Clock::now();
  for (int fd : fds) ::close(fd);
  if (!burst.written) std::fprintf(stderr, "a write to burst.log fell short\n");
  return burst;
}

// Keeps the scan's end and counts the refreshes the follow made.
class BenchSink : public tallyroot::EventSink {
 public:
  void emit(std::string_view event, std::string) override {
    std::lock_guard lock(mutex);
    if (event == "scan-done" || event == "scan-error") {
      closed = true;
      ended.notify_all();
    }
    if (event == "tree-refreshed") {
      ++refreshes;
      last_refresh = Clock::now();
    }
  }
  std::mutex mutex;
  std::condition_variable ended;
  bool closed = false;
  std::size_t refreshes = 0;
  Clock::time_point last_refresh;
};

std::uint64_t root_size(tallyroot::AppState& app) {
  std::shared_lock lock(app.tree_mutex);
  return app.tree ? app.tree->node(0).size : 0;
}

int refresh_burst(const std::string& root, int writes, int folder_count, const std::string& sub) {
  const std::vector<std::string> folders = make_burst_folders(sub.empty() ? root : root + "/" + sub, folder_count);
  auto app = std::make_shared<tallyroot::AppState>();
  auto sink = std::make_shared<BenchSink>();
  tallyroot::Commands commands(app, sink, {});
  commands.call("set_follow_changes", R"({"on":true})");
  const auto start = Clock::now();
  std::string quoted;
  tallyroot::write_string(quoted, root);
  commands.call("start_scan", "{\"path\":" + quoted + "}");
  {
    std::unique_lock lock(sink->mutex);
    sink->ended.wait(lock, [&] { return sink->closed; });
  }
  while (app->follow.following() == 0 || !app->follow.placed()) std::this_thread::sleep_for(1ms);
  std::printf("scanned and followed: %zu folders in %.0f ms\n", app->follow.watched(), ms(Clock::now() - start));
  // The folders' share of the total before and after is what the tree must show.
  auto folder_total = [&] {
    std::uint64_t total = 0;
    for (const auto& f : folders) {
      tallyroot::ScanState state;
      auto scanned = tallyroot::scan_path(f, state);
      total += scanned.tree ? scanned.tree->node(0).size : 0;
    }
    return total;
  };
  const std::uint64_t before = root_size(*app) - folder_total();

  const Burst burst = write_burst(folders, writes);
  if (!burst.written) return 1;
  const auto first = burst.first, last = burst.last;
  const std::uint64_t want = before + folder_total();
  bool all = false;
  Clock::time_point shown = last;
  for (auto end = last + 60s; Clock::now() < end;) {
    if (root_size(*app) == want) {
      shown = Clock::now();
      all = true;
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  std::size_t refreshes = 0;
  {
    std::lock_guard lock(sink->mutex);
    refreshes = sink->refreshes;
  }
  std::printf("refresh burst: %d writes over %.0f ms in %d folders; %zu refreshes; %s %.0f ms after the last write\n",
              writes, ms(last - first), folder_count, refreshes,
              all ? "total shown" : "total NOT shown within", ms(shown - last));
  app->follow.forget();
  app->threads.wait_idle(60s);
  for (const auto& f : folders) std::filesystem::remove_all(f);
  if (!sub.empty()) std::filesystem::remove(root + "/" + sub);
  return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: follow_watch DIR idle SECONDS | follow_watch DIR burst|refresh [WRITES] [FOLDERS] [SUB]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string mode = argv[2];
  // The burst's figures, for the modes that write one.
  const int writes = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int folder_count = argc > 4 ? std::atoi(argv[4]) : 10;
  if (mode != "idle" && (writes < 1 || folder_count < 1)) {
    std::fprintf(stderr, "follow_watch: WRITES and FOLDERS are whole numbers from 1\n");
    return 2;
  }
  if (mode == "refresh") return refresh_burst(root, writes, folder_count, argc > 5 ? argv[5] : "");

  std::mutex mutex;
  std::condition_variable arrived;
  std::map<std::string, Clock::time_point> last_release;  // folder -> last time handed out
  std::size_t batches = 0;
  tallyroot::TreeWatchOptions options;
  options.root = root;
  options.on_changed = [&](std::vector<std::string> folders) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    ++batches;
    for (auto& f : folders) last_release[f] = now;
    arrived.notify_all();
  };
  options.on_limit = [](std::uint64_t limit) { std::printf("watch limit reached: %llu\n", (unsigned long long)limit); };

  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  std::string why;
  auto watch = tallyroot::start_tree_watch(std::move(options), why);
  if (!watch) {
    std::fprintf(stderr, "cannot follow %s: %s\n", root.c_str(), why.c_str());
    return 1;
  }
  while (!watch->placed()) std::this_thread::sleep_for(1ms);
  std::printf("watches placed: %zu folders in %.0f ms (%.2f s CPU)\n", watch->watched(), ms(Clock::now() - start),
              cpu_seconds() - cpu_start);

  if (mode == "idle") {
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    const double before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpu_seconds() - before;
    std::printf("idle %d s: %.3f s CPU (%.4f %% of one core), %zu batches\n", seconds, used,
                100.0 * used / seconds, batches);
    return 0;
  }

  const std::vector<std::string> folders = make_burst_folders(root, folder_count);
  // The new folders' own watches and releases settle first.
  std::this_thread::sleep_for(1500ms);
  {
    std::lock_guard lock(mutex);
    batches = 0;
    last_release.clear();
  }
  const Burst burst = write_burst(folders, writes);
  if (!burst.written) return 1;
  const auto first = burst.first, last = burst.last;
  std::unique_lock lock(mutex);
  const bool all = arrived.wait_for(lock, 10s, [&] {
    for (const auto& f : folders) {
      auto it = last_release.find(f);
      if (it == last_release.end() || it->second < last) return false;
    }
    return true;
  });
  Clock::time_point done = last;
  for (const auto& f : folders) done = std::max(done, last_release[f]);
  std::printf("burst: %d writes over %.0f ms in %d folders; %zu batches; %s %.0f ms after the last write\n", writes,
              ms(last - first), folder_count, batches, all ? "all folders handed out" : "NOT all handed out within",
              ms(done - last));
  lock.unlock();
  for (const auto& f : folders) std::filesystem::remove_all(f);
  return all ? 0 : 1;
}
