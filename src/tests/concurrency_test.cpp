// Queries, scans started and cancelled, and trash and undo from several
// threads at once. Run under ThreadSanitizer (the tsan preset) it shows races;
// in every build it shows that nothing deadlocks and every call answers.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/test_support.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

TEST(Concurrency, QueriesScansAndTrashFromManyThreads) {
  TempDir dir;
  for (int d = 0; d < 12; ++d) {
    for (int f = 0; f < 15; ++f) {
      std::string name = "d";
      name += std::to_string(d);
      name += "/f";
      name += std::to_string(f);
      name += ".txt";
      write_file(dir / name, std::string(static_cast<std::size_t>(f * 10 + d), 'x'));
    }
  }
  // The trash may hold other suites' items already: only what this test adds counts.
  const std::string trash_files = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
  const auto files_in_trash = [&] {
    std::size_t n = 0;
    std::error_code ec;
    if (std::filesystem::exists(trash_files, ec)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(trash_files)) n += e.is_regular_file();
    }
    return n;
  };
  const std::size_t in_trash_before = files_in_trash();
  auto app = std::make_shared<AppState>();
  auto sink = std::make_shared<RecordingSink>();
  Commands commands(app, sink, {});
  std::string scan_args;
  write_string(scan_args, dir.path());
  scan_args = "{\"path\":" + scan_args + "}";
  ASSERT_EQ(commands.call("start_scan", scan_args).text, "null");
  ASSERT_TRUE(app->threads.wait_idle(60s));

  TempDir saved;
  std::string saved_file, missing_file;
  write_string(saved_file, saved / "scan.json");
  write_string(missing_file, saved / "missing.json");
  ASSERT_TRUE(commands.call("export_scan", "{\"path\":" + saved_file + ",\"scanId\":1}").ok);
  std::atomic<int> exports{0};

  std::atomic<std::uint64_t> answers{0};
  auto worker = [&](unsigned seed, int rounds, auto&& body) {
    return std::thread([&, seed, rounds, body] {
      std::mt19937 rng(seed);
      for (int i = 0; i < rounds; ++i) {
        const Reply r = body(rng);
        // Every answer is JSON or a text; the JSON always parses.
        if (r.ok) {
          EXPECT_FALSE(nlohmann::json::parse(r.text, nullptr, false).is_discarded()) << r.text;
        }
        ++answers;
      }
    });
  };
  auto id = [](std::mt19937& rng) { return std::to_string(rng() % 220); };

  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    threads.push_back(worker(t, 300, [&](std::mt19937& rng) {
      switch (rng() % 6) {
        case 0: return commands.call("get_view", "{\"id\":" + id(rng) + ",\"depth\":5,\"minRatio\":0.0016}");
        case 1: return commands.call("get_children", "{\"id\":" + id(rng) + ",\"offset\":0,\"limit\":50}");
        case 2: return commands.call("get_largest", "{\"id\":" + id(rng) + ",\"limit\":50}");
        case 3: return commands.call("get_crumbs", "{\"id\":" + id(rng) + "}");
        case 4: return commands.call("get_categories", "{\"id\":" + id(rng) + "}");
        default: return commands.call("get_path", "{\"id\":" + id(rng) + "}");
      }
    }));
  }
  threads.push_back(worker(10, 40, [&](std::mt19937& rng) {
    if (rng() % 3 == 0) return commands.call("cancel_scan", "{}");
    const Reply r = commands.call("start_scan", scan_args);
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
    return r;
  }));
  for (unsigned t = 0; t < 2; ++t) {
    threads.push_back(worker(20 + t, 40, [&](std::mt19937& rng) {
      if (rng() % 2 == 0) return commands.call("undo_trash", "{}");
      // A scanId that is sometimes the current tree's, sometimes an older one.
      const std::string scan = std::to_string(1 + rng() % 8);
      return commands.call("trash_items", "{\"ids\":[" + id(rng) + "," + id(rng) + "],\"scanId\":" + scan + "}");
    }));
  }
  threads.push_back(worker(30, 10, [&](std::mt19937&) { return commands.call("list_drives", "{}"); }));
  // Saved scans opened (one of them not there) and exported meanwhile; the
  // scans cancel some of the reads.
  threads.push_back(worker(40, 30, [&](std::mt19937& rng) {
    switch (rng() % 3) {
      case 0: return commands.call("open_scan", "{\"path\":" + saved_file + "}");
      case 1: return commands.call("open_scan", "{\"path\":" + missing_file + "}");
      default: {
        std::string target;
        write_string(target, saved / ("export-" + std::to_string(++exports) + ".json"));
        return commands.call("export_scan",
                             "{\"path\":" + target + ",\"scanId\":" + std::to_string(1 + rng() % 8) + "}");
      }
    }
  }));
  for (auto& t : threads) t.join();
  ASSERT_TRUE(app->threads.wait_idle(60s));
  EXPECT_EQ(answers.load(), 4u * 300 + 40 + 2 * 40 + 10 + 30);

  // Whatever happened, every file is either in its place or in the trash.
  std::size_t in_place = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) in_place += e.is_regular_file();
  EXPECT_EQ(in_place + files_in_trash() - in_trash_before, 12u * 15);
  std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
}

}  // namespace
}  // namespace tallyroot
