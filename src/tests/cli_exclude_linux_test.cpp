// `tallyroot scan` with --exclude, --exclude-from and --exclude-caches.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli_run_linux.hpp"

namespace fs = std::filesystem;
using tallyroot::testing_support::CliRun;
using tallyroot::testing_support::run_program;

namespace {

// Gives each test its own temporary folder with a small tree under root. The file sizes differ, so
// a wrong total points at the file that was miscounted. What the tests add beside root, such as
// rules or fifo, stays out of the scan.
struct CliExclude : ::testing::Test {
  fs::path dir, root;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tallyroot-cli-exclude-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable string.
    dir = ::mkdtemp(tmpl.data());
    root = dir / "root";
    fs::create_directories(root / "build" / "obj");
    fs::create_directories(root / "cache");
    std::ofstream(root / "keep.txt") << std::string(100, 'x');
    std::ofstream(root / "disk.iso") << std::string(4000, 'x');
    std::ofstream(root / "build" / "obj" / "a.o") << std::string(700, 'x');
    std::ofstream(root / "cache" / "CACHEDIR.TAG") << "Signature: 8a477f597d28d172789f06886806bc55\n";
    std::ofstream(root / "cache" / "blob") << std::string(9000, 'x');
  }
  void TearDown() override { fs::remove_all(dir); }
  // --apparent-size counts file lengths, not allocated blocks, so the expected sums do not depend
  // on the block size.
  std::string scan(const std::string& options) { return "scan '" + root.string() + "' --apparent-size " + options; }
  // The folders' own sizes, which count with the files.
  std::uint64_t own(std::initializer_list<const char*> folders) const {
    // A folder's st_size varies with the file system, so it is measured; the empty name stands for
    // root itself.
    std::uint64_t sum = 0;
    for (const char* f : folders) {
      struct stat st {};
      EXPECT_EQ(::lstat((root / f).c_str(), &st), 0) << f;
      sum += static_cast<std::uint64_t>(st.st_size);
    }
    return sum;
  }
};

}  // namespace

TEST_F(CliExclude, PatternsFromTheCommandLineAndAFileAndCacheTags) {
  std::ofstream(dir / "rules") << "# what a build leaves\n\nbuild/obj\n";
  const CliRun r = run_program(
      scan("--exclude '*.iso' --exclude-from '" + (dir / "rules").string() + "' --exclude-caches"), dir / "err");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  // Only keep.txt is left, plus root and build themselves; the tag removes cache as a whole, its
  // own size included.
  EXPECT_EQ(j["size"], 100 + own({"", "build"}));
  EXPECT_EQ(j["files"], 1);
  EXPECT_EQ(j["dirs"], 2);  // the root and build
  // The entries are disk.iso, build/obj and cache. The bytes are those of disk.iso alone: the 700
  // and 9000 inside the excluded folders are not added.
  EXPECT_EQ(j["excluded"], (nlohmann::json{{"entries", 3}, {"bytes", 4000}}));

  // Without the options nothing is left out, and nothing is said of it.
  const CliRun all = run_program(scan(""), dir / "err");
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(nlohmann::json::parse(all.out)["size"],
            100 + 4000 + 700 + 9000 + 44 + own({"", "build", "build/obj", "cache"}));  // the tag holds 44 bytes
  EXPECT_FALSE(nlohmann::json::parse(all.out).contains("excluded"));
}

TEST_F(CliExclude, BadPatternsAndUnreadableFilesAreErrorsBeforeTheScan) {
  // A plain open of a FIFO for reading waits for a writer, and none comes here, so the program
  // must refuse it without blocking.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string options;
    std::string error;
  };
  const Case cases[] = {
      {"--exclude '[abc'", "tallyroot: unclosed '[' in exclude pattern \"[abc\"\n"},
      {"--exclude-from '" + (dir / "missing").string() + "'",
       "tallyroot: cannot read the exclude file " + (dir / "missing").string() + ": No such file or directory\n"},
      {"--exclude-from '" + (dir / "fifo").string() + "'",
       "tallyroot: cannot read the exclude file " + (dir / "fifo").string() + ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const CliRun r = run_program(scan(c.options), dir / "err");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  // Here --exclude ends the command line without a value, which must bring up the usage text; just
  // one piece of it is matched.
  const CliRun bare = run_program(scan("--exclude"), dir / "err");
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("[--exclude PATTERN]"), std::string::npos) << bare.err;
}
