// `tallyroot scan` with --name, --category, --min-size, --older-than and --newer-than.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli_run_linux.hpp"

namespace fs = std::filesystem;
using tallyroot::testing_support::CliRun;

namespace {

// The program in UTC, so that a day starts at a known second.
CliRun run(const std::string& args, const fs::path& err_file) {
  return tallyroot::testing_support::run_program(args, err_file, "TZ=UTC");
}

constexpr std::int64_t kDay = 86400;

// Six files in four folders, root among them, with sizes and ages on both sides of the limits the
// tests give. SetUp makes the tree, scan() words the command line and run() starts the program on
// it; scanned_size() and day_back() supply what depends on the file system and the clock.
struct CliFilter : ::testing::Test {
  // What the tests write, such as err and the export, goes in dir beside root, where it does not
  // add to the scanned totals.
  fs::path dir, root;
  // Read once, so that the files' times and the dates in the options are counted back from the
  // same second.
  std::int64_t now = 0;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tallyroot-cli-filter-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    root = dir / "root";
    now = static_cast<std::int64_t>(std::time(nullptr));
    // name, bytes, days since its last change
    const struct {
      const char* name;
      std::size_t bytes;
      int days;
    } files[] = {
        {"old.iso", 4000, 400},           {"new.iso", 3000, 10},      {"photos/holiday.jpg", 2000, 800},
        {"photos/tiny.png", 10, 2},       {"docs/report.pdf", 500, 100}, {"ISOS/list.txt", 50, 1},
    };
    for (const auto& f : files) {
      const fs::path p = root / f.name;
      fs::create_directories(p.parent_path());
      std::ofstream(p) << std::string(f.bytes, 'x');
      // Access time first, then modification time: old.iso gets now - 400 * 86400, which is
      // 34,560,000 seconds back. The stream above is a temporary, closed at the end of its
      // statement, so no later write resets this time.
      const timespec times[2] = {{now, 0}, {now - f.days * kDay, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << f.name;
    }
  }
  void TearDown() override { fs::remove_all(dir); }

  // The whole scan's apparent size: the files' 9,560 bytes and the folders' own sizes.
  std::uint64_t scanned_size() const {
    std::uint64_t sum = 9560;
    // A folder's own size differs between file systems, so it is measured; the empty name gives
    // root itself.
    for (const char* folder : {"", "photos", "docs", "ISOS"}) {
      struct stat st {};
      if (::lstat((root / folder).c_str(), &st) == 0) sum += static_cast<std::uint64_t>(st.st_size);
    }
    return sum;
  }
  // An empty `at` means root. The path is quoted here but the options go in as they are, so a
  // caller quotes its own patterns. Six files fit under --top 10, so the list is not cut short.
  std::string scan(const std::string& options, const fs::path& at = {}) {
    return "scan '" + (at.empty() ? root : at).string() + "' --apparent-size --top 10 " + options;
  }
  // yyyy-mm-dd of the UTC day `days` back.
  std::string day_back(int days) const {
    const std::time_t t = static_cast<std::time_t>(now - days * kDay);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
  }
};

}  // namespace

TEST_F(CliFilter, TotalsAndTheLargestFilesCountTheMatchingFilesOnly) {
  struct Case {
    std::string options;
    std::vector<std::string> top;  // largest first
    // The sum of the files in `top`, without any folder's own size: 4000 + 3000 + 50 = 7050 for
    // ISO.
    std::uint64_t size;
  };
  // 400 days is past 13 months and 52 weeks; 800 days is past two years but not three. A date
  // means the start of its day, so report.pdf, changed on the day that day_back(100) names, counts
  // as newer. 0.0000025GB is 2500 bytes, which leaves out the 2000-byte photo.
  const Case cases[] = {
      {"--name '*.iso' --older-than 1y", {"old.iso"}, 4000},
      // A substring, ASCII case ignored, in a file's name or a folder's above it.
      {"--name ISO", {"old.iso", "new.iso", "ISOS/list.txt"}, 7050},
      {"--category images", {"photos/holiday.jpg", "photos/tiny.png"}, 2010},
      {"--category images,documents", {"photos/holiday.jpg", "docs/report.pdf", "ISOS/list.txt", "photos/tiny.png"}, 2560},
      {"--category images --category documents",
       {"photos/holiday.jpg", "docs/report.pdf", "ISOS/list.txt", "photos/tiny.png"}, 2560},
      // k is 1000 bytes, KiB 1024: the 2000-byte photo is at least 2k, not 2KiB.
      {"--min-size 2k", {"old.iso", "new.iso", "photos/holiday.jpg"}, 9000},
      {"--min-size 2KiB", {"old.iso", "new.iso"}, 7000},
      {"--min-size 0.0000025GB", {"old.iso", "new.iso"}, 7000},
      {"--newer-than 30d", {"new.iso", "ISOS/list.txt", "photos/tiny.png"}, 3060},
      {"--older-than 1y --newer-than 3y", {"old.iso", "photos/holiday.jpg"}, 6000},
      {"--older-than 13m --newer-than 2y", {"old.iso"}, 4000},
      {"--older-than " + day_back(200), {"old.iso", "photos/holiday.jpg"}, 6000},
      {"--newer-than " + day_back(100), {"new.iso", "docs/report.pdf", "ISOS/list.txt", "photos/tiny.png"}, 3560},
      {"--name '*.ISO' --category archives --min-size 3500 --older-than 52w", {"old.iso"}, 4000},
      {"--name nothing-is-called-this", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The shell empties the error file on each run, so the cases can share it.
    const CliRun r = run(scan(c.options), dir / "err");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    std::vector<std::string> top;
    for (const auto& e : j["top"]) top.push_back(fs::path(e["path"].get<std::string>()).lexically_relative(root).string());
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(j["size"], c.size);
    EXPECT_EQ(j["files"], c.top.size());
    EXPECT_EQ(j["filter"]["counts"], "matching files only");
    // The unfiltered totals stay beside the filtered ones, folder sizes included, and are the same
    // for all the cases.
    EXPECT_EQ(j["filter"]["scanned"], (nlohmann::json{{"size", scanned_size()}, {"files", 6}}));
  }
}

TEST_F(CliFilter, TheOutputNamesTheFilterWithItsDaysAsSeconds) {
  const std::string since = day_back(100), until = day_back(50);
  // The categories are given as documents, images and reported as images, documents, so the order
  // typed does not carry over. No file passes this filter, report.pdf having 500 bytes against the
  // 1536 asked for, and the run still succeeds.
  const CliRun r = run(scan("--name '*.pdf' --category documents --category images --min-size 1.5KiB --newer-than " +
                            since + " --older-than " + until),
                       dir / "err");
  ASSERT_EQ(r.status, 0) << r.err;
  // Whole-number division drops the seconds since midnight: 1,700,000,000 / 86400 is 19675, and
  // times 86400 that gives 1,699,920,000.
  const std::int64_t midnight_100 = (now - 100 * kDay) / kDay * kDay;  // UTC
  EXPECT_EQ(nlohmann::json::parse(r.out)["filter"],
            (nlohmann::json{{"counts", "matching files only"},
                            {"name", "*.pdf"},
                            {"categories", {"images", "documents"}},
                            {"minSize", 1536},
                            {"modifiedAfter", midnight_100},
                            {"modifiedBefore", midnight_100 + 50 * kDay},
                            {"scanned", {{"size", scanned_size()}, {"files", 6}}}}));
  // The totals come first, then what they count.
  EXPECT_LT(r.out.find("\"files\""), r.out.find("\"filter\""));
  // Parsed objects keep their keys sorted, so the order can be seen in the raw text alone.
  EXPECT_LT(r.out.find("\"filter\""), r.out.find("\"dirs\""));

  // Without a filter option, or with one that holds every file, the output says nothing of one.
  for (const std::string& none : {std::string(), std::string("--min-size 0")}) {
    const CliRun all = run(scan(none), dir / "err");
    ASSERT_EQ(all.status, 0) << all.err;
    const auto j = nlohmann::json::parse(all.out);
    EXPECT_FALSE(j.contains("filter")) << all.out;
    EXPECT_EQ(j["size"], scanned_size());
  }
}

TEST_F(CliFilter, AnExportUnderAFilterHoldsTheWholeTree) {
  const fs::path file = dir / "scan.json";
  const CliRun r = run(scan("--category images --export '" + file.string() + "'"), dir / "err");
  ASSERT_EQ(r.status, 0) << r.err;
  // The answer counts the two photos, 2000 + 10 bytes, while three of the names looked for below
  // match no image and must still be in the tree.
  EXPECT_EQ(nlohmann::json::parse(r.out)["size"], 2010);
  std::ifstream in(file);
  const std::string tree(std::istreambuf_iterator<char>(in), {});
  for (const char* name : {"old.iso", "report.pdf", "list.txt", "holiday.jpg"})
    EXPECT_NE(tree.find(name), std::string::npos) << name;
}

TEST_F(CliFilter, BadFiltersAreErrorsBeforeTheScan) {
  struct Case {
    std::string options;
    // Ending in a newline, it is the whole of standard error; without one, a part that must occur
    // in it. It may not be empty, as back() is called on it.
    std::string error;
  };
  // Some cases sit just past a limit: 16EiB is 16 * 2^60 = 2^64, one more than 64 bits hold, and
  // 4097 letters are one too many. The byte e9 opens a three-byte UTF-8 sequence that is not
  // completed. One date for both ages leaves no time that is at or after its midnight and also
  // before it.
  const Case cases[] = {
      {"--min-size abc",
       "tallyroot: --min-size needs a size such as 1048576, 500M (10^6 bytes) or 1.5GiB (2^30 bytes), not \"abc\"\n"},
      {"--min-size 1.5", "--min-size needs a size"},  // no part of a byte
      {"--min-size -1", "--min-size needs a size"},
      {"--min-size 2PB", "--min-size needs a size"},
      {"--min-size 16EiB", "--min-size needs a size"},
      {"--min-size 18446744073709551616", "--min-size needs a size"},  // 2^64
      {"--older-than 5x",
       "tallyroot: --older-than needs an age such as 30d, 2w, 6m or 1y, or a date YYYY-MM-DD, not \"5x\"\n"},
      {"--older-than 2023-02-29", "--older-than needs an age"},
      {"--newer-than 2024-13-01", "--newer-than needs an age"},
      {"--newer-than d", "--newer-than needs an age"},
      {"--newer-than ''", "--newer-than needs an age"},
      {"--category video",
       "tallyroot: unknown category \"video\" (the categories are media, images, documents, apps, archives, other)\n"},
      {"--category media,", "tallyroot: unknown category \"\""},
      {"--category Media", "tallyroot: unknown category \"Media\""},
      {"--name '[abc'", "tallyroot: unclosed '[' in the --name pattern \"[abc\"\n"},
      {"--name ''", "tallyroot: --name needs a pattern\n"},
      {"--name 'caf\xe9'", "tallyroot: the --name pattern is not valid UTF-8\n"},
      {"--name " + std::string(4097, 'a'), "tallyroot: the --name pattern is longer than 4096 bytes\n"},
      {"--older-than 2y --newer-than 1y", "tallyroot: no time is both newer than \"1y\" and older than \"2y\"\n"},
      {"--older-than 2024-01-01 --newer-than 2024-01-01", "no time is both newer than"},
  };
  // A path that does not exist: a filter that is refused says so before any scan would.
  const fs::path missing = dir / "missing";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const CliRun r = run(scan(c.options, missing), dir / "err");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    if (c.error.back() == '\n') {
      EXPECT_EQ(r.err, c.error);
    } else {
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
  // An option without its value is a usage error that names the options.
  for (const char* option : {"--name", "--category", "--min-size", "--older-than", "--newer-than"}) {
    // scan("") ends in a space, so the option becomes the last word with nothing after it.
    const CliRun r = run(scan("") + option, dir / "err");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find("[--older-than AGE] [--newer-than AGE]"), std::string::npos) << r.err;
  }
}
