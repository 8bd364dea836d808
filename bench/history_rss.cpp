// Scans one folder through the real commands with the history in a given
// data folder, then lists the snapshots and compares with each of them:
//   history_rss DATA_FOLDER PATH [clear]
// With "clear", clear_history runs last. Prints every command's answer (cut at 200 bytes) and the peak resident MB.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "process_memory.hpp"

namespace {

class DoneSink : public tallyroot::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    if (event != "scan-done" && event != "scan-error") return;
    std::lock_guard lock(mutex_);
    done_ = nlohmann::json::parse(payload);
    changed_.notify_all();
  }
  nlohmann::json wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !done_.is_null(); });
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  nlohmann::json done_;
};

void show(const char* command, const tallyroot::Reply& reply) {
  std::printf("%s: %s %.200s\n", command, reply.ok ? "ok" : "error", reply.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: history_rss DATA_FOLDER PATH [clear]\n", stderr);
    return 2;
  }
  auto app = std::make_shared<tallyroot::AppState>();
  auto sink = std::make_shared<DoneSink>();
  tallyroot::Commands commands(app, sink, tallyroot::HostFacilities{nullptr, argv[1]});
  show("start_scan", commands.call("start_scan", nlohmann::json{{"path", argv[2]}}.dump()));
  const std::uint64_t scan_id = sink->wait().value("scanId", 0ull);
  app->threads.wait_idle(std::chrono::minutes(5));
  if (app->history) app->history->wait_saved(std::chrono::minutes(5));
  const tallyroot::Reply listed = commands.call("list_snapshots", "{}");
  show("list_snapshots", listed);
  if (listed.ok) {
    for (const auto& s : nlohmann::json::parse(listed.text)) {
      const nlohmann::json args = {{"scanId", scan_id}, {"key", s["key"]}};
      show("compare_snapshot", commands.call("compare_snapshot", args.dump()));
      show("get_growth", commands.call("get_growth", R"({"limit":3})"));
    }
  }
  if (argc > 3 && std::string(argv[3]) == "clear") show("clear_history", commands.call("clear_history", "{}"));
  std::printf("peak resident MB: %.1f\n", tallyroot::bench::resident_mib().peak);
  return 0;
}
