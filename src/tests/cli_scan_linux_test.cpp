// `tallyroot scan`: the command-line answer the benchmarks and headless users rely on.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli_scan.hpp"
#include "ncdu_import.hpp"
#include "tests/cli_run_linux.hpp"

namespace fs = std::filesystem;
using tallyroot::testing_support::CliRun;
using tallyroot::testing_support::run_program;

namespace {

// Three files of 300, 200 and 100 bytes in two folders, five entries in all. The sizes differ so
// that the largest-first order is fixed, and the tests below count on these numbers.
struct CliScan : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tallyroot-cli-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    dir = ::mkdtemp(tmpl.data());
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "big.mp4") << std::string(300, 'x');
    std::ofstream(dir / "sub" / "mid.pdf") << std::string(200, 'x');
    // The usual Linux file systems accept a byte ff in a name, but UTF-8 never contains it, so
    // this file tests how the output is encoded.
    std::ofstream(dir / "sub" / "odd\xff.txt") << std::string(100, 'x');
  }
  void TearDown() override { fs::remove_all(dir); }
  // The files' 600 bytes and the two folders' own sizes.
  std::uint64_t apparent_total() const {
    std::uint64_t total = 600;
    for (const fs::path& p : {dir, dir / "sub"}) {
      struct stat st {};
      // EXPECT rather than ASSERT, which returns without a value and so cannot stand in a function
      // that gives one.
      EXPECT_EQ(::lstat(p.c_str(), &st), 0);
      total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
  }
};

}  // namespace

TEST_F(CliScan, PrintsTotalsAndTheLargestFiles) {
  CliRun r = run_program("scan '" + dir.string() + "' --top 2 --apparent-size");
  ASSERT_EQ(r.status, 0);
  const auto j = nlohmann::json::parse(r.out);  // throws on invalid UTF-8
  EXPECT_EQ(j["path"], dir.string());
  EXPECT_EQ(j["size"], apparent_total());
  EXPECT_EQ(j["files"], 3);
  EXPECT_EQ(j["dirs"], 2);
  EXPECT_EQ(j["denied"], 0);
  EXPECT_TRUE(j["elapsedMs"].is_number_unsigned());
  EXPECT_EQ(j["measure"], "apparent");
  ASSERT_EQ(j["top"].size(), 2u);
  EXPECT_EQ(j["top"][0]["path"], (dir / "big.mp4").string());
  EXPECT_EQ(j["top"][1]["size"], 200);

  CliRun all = run_program("scan '" + dir.string() + "' --top 10 --apparent-size");
  const auto k = nlohmann::json::parse(all.out);
  ASSERT_EQ(k["top"].size(), 3u);
  // The ff byte comes out as U+FFFD, which is ef bf bd in UTF-8, so this path can be shown but no
  // longer names the file on disk.
  EXPECT_EQ(k["top"][2]["path"], (dir / "sub").string() + "/odd\xEF\xBF\xBD.txt");

  // Keys in their documented order.
  EXPECT_EQ(r.out.rfind("{\"path\":", 0), 0u);
  // Checked in the text, since the parsed object has its keys sorted.
  EXPECT_LT(r.out.find("\"size\""), r.out.find("\"files\""));
  EXPECT_LT(r.out.find("\"denied\""), r.out.find("\"elapsedMs\""));
  EXPECT_LT(r.out.find("\"elapsedMs\""), r.out.find("\"measure\""));

  // Without the option: disk usage, the files' and folders' allocated blocks.
  std::uint64_t blocks = 0;
  for (const char* name : {"", "sub", "big.mp4", "sub/mid.pdf", "sub/odd\xff.txt"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    blocks += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  const auto d = nlohmann::json::parse(run_program("scan '" + dir.string() + "'").out);
  EXPECT_EQ(d["measure"], "disk");
  EXPECT_EQ(d["size"], blocks);
}

TEST_F(CliScan, BadInputExitsWithStatusTwo) {
  // A plain file is refused like a missing path, as a scan starts from a folder; a bad --top is
  // refused though the path is good.
  for (const std::string& args : {"scan '" + (dir / "big.mp4").string() + "'", "scan '" + (dir / "nope").string() + "'",
                                 std::string("scan"), "scan '" + dir.string() + "' --top", "scan '" + dir.string() + "' --top -1",
                                 "scan '" + dir.string() + "' --top abc"}) {
    CliRun r = run_program(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
}

TEST_F(CliScan, MoreEntriesThanATreeHoldsIsAnErrorOnStandardError) {
  // The real walk with a limit of four entries; the folder holds five (the
  // scanned folder included).
  const std::string path = dir.string();
  // run_cli_scan takes a main-style argv of writable char pointers, so the words are arrays and
  // the path is copied with its closing null. The count passed is 3, leaving out the final
  // nullptr.
  char program[] = "tallyroot", command[] = "scan";
  std::vector<char> arg(path.begin(), path.end());
  arg.push_back('\0');
  char* argv[] = {program, command, arg.data(), nullptr};
  // Called in this process, the command accepts the walk as an argument, and so the limit can be
  // set low.
  const auto limited = [](const std::string& p, tallyroot::ScanState& s) {
    return tallyroot::scan_path_with(p, s, {.max_entries = 4});
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = tallyroot::run_cli_scan(3, argv, limited);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // A scan that fails gives 1; 2 is for input refused beforehand.
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_NE(err.find("too many files and folders"), std::string::npos) << err;

  ::testing::internal::CaptureStdout();
  // Five entries under a limit of five still fit, so together with the case above the limit is
  // pinned to exactly its number.
  EXPECT_EQ(tallyroot::run_cli_scan(3, argv, [](const std::string& p, tallyroot::ScanState& s) {
              return tallyroot::scan_path_with(p, s, {.max_entries = 5});
            }),
            0);
  EXPECT_EQ(nlohmann::json::parse(::testing::internal::GetCapturedStdout())["files"], 3);
}

TEST_F(CliScan, ExportWritesTheWholeTreeToAFileOrStandardOutput) {
  // To standard output: the tree there, the totals on standard error.
  const fs::path err = dir.string() + ".err";
  // The error file and the saved export sit next to dir, not in it, where the scan would count
  // them.
  CliRun piped = run_program("scan '" + dir.string() + "' --apparent-size --export -", err.string());
  ASSERT_EQ(piped.status, 0);
  tallyroot::ImportOptions apparent;
  apparent.apparent = true;
  // Importing the text again shows that it is complete: node 0 is the scanned folder, and its size
  // has to equal the total measured from disk.
  tallyroot::ImportOutcome back = tallyroot::import_ncdu_text(piped.out, apparent);
  ASSERT_TRUE(back.tree) << back.error;
  EXPECT_EQ(back.tree->node(0).size, apparent_total());
  std::ifstream err_in(err);
  const auto totals = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(err_in), {}));
  fs::remove(err);
  EXPECT_EQ(totals["size"], apparent_total());

  // To a file: the totals on standard output as without it.
  const fs::path file = dir.string() + ".json";
  CliRun saved = run_program("scan '" + dir.string() + "' --apparent-size --export '" + file.string() + "'");
  ASSERT_EQ(saved.status, 0);
  EXPECT_EQ(nlohmann::json::parse(saved.out)["size"], apparent_total());
  tallyroot::ImportOutcome from_file = tallyroot::import_ncdu_file(file.string(), apparent);
  ASSERT_TRUE(from_file.tree) << from_file.error;
  EXPECT_EQ(from_file.tree->node(0).size, apparent_total());
  const auto bytes = fs::file_size(file);

  // A file that exists already, or a folder that does not, is refused before the scan.
  for (const std::string& target : {file.string(), (dir / "missing" / "x.json").string()}) {
    CliRun refused = run_program("scan '" + dir.string() + "' --export '" + target + "'");
    EXPECT_EQ(refused.status, 2) << target;
    EXPECT_TRUE(refused.out.empty()) << target;
  }
  EXPECT_EQ(fs::file_size(file), bytes);
  fs::remove(file);
  EXPECT_EQ(run_program("scan '" + dir.string() + "' --export").status, 2);
}

TEST_F(CliScan, OpenNeedsAnExistingRegularFile) {
  // A FIFO without a writer is refused at once, not waited on.
  const fs::path fifo = dir / "pipe.json";
  // Opening a FIFO to read blocks until someone opens it to write, and nobody does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& args : {"--open '" + (dir / "nope.json").string() + "'", "--open '" + dir.string() + "'",
                                 "--serve --open '" + (dir / "nope.json").string() + "'", "--open '" + fifo.string() + "'",
                                 "--serve --port 0 --open '" + fifo.string() + "'"}) {
    CliRun r = run_program(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
}

TEST_F(CliScan, AFullDiskFailsTheExportAndLeavesNoFileBehind) {
  // A mount namespace and a mount both need privileges; without them the test is skipped.
  if (::geteuid() != 0 || std::system("command -v unshare >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs root and unshare";
  // The shared part of the names is 31 bytes, so 3000 of them come to at least 93,000 bytes, more
  // than the 65,536 the small file system holds.
  for (int i = 0; i < 3000; ++i) std::ofstream(dir / ("a-file-with-a-rather-long-name-" + std::to_string(i)));
  const fs::path small = dir.string() + ".small";
  fs::create_directory(small);
  // A 64 KiB file system of its own, in a private mount namespace.
  const std::string script = "mount -t tmpfs -o size=64k tallyroot-full '" + small.string() + "' && '" +
                             std::string(TALLYROOT_BINARY) + "' scan '" + dir.string() + "' --export '" +
                             (small / "scan.json").string() + "' >/dev/null 2>&1; echo \"status $?\"; ls -A '" +
                             small.string() + "'\n";
  const fs::path script_file = dir.string() + ".sh";
  // The temporary stream is closed at the semicolon, so the script is complete before sh reads it.
  std::ofstream(script_file) << script;
  CliRun r;
  // The mount exists in the new namespace alone and goes when sh ends.
  FILE* p = ::popen(("unshare -m sh '" + script_file.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  ::pclose(p);
  fs::remove(script_file);
  // This removes an empty folder, which `small` still is out here, since the export went to the
  // mount.
  fs::remove(small);
  // ls -A shows dot files too, so a lone status line means the mount was empty.
  EXPECT_EQ(r.out, "status 1\n");  // no scan.json, no temporary file
}

TEST_F(CliScan, AnAnswerThatCannotBeWrittenFailsTheCommand) {
  // /dev/full takes no byte: the answer is lost, and the status and standard
  // error say so, with or without an export before it.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  const fs::path err = dir.string() + ".err";
  const fs::path saved = dir.string() + ".json";
  // An export does not replace an existing file, so it is made in just one of the two rounds and
  // checked after the loop.
  for (const std::string& extra : {std::string(), " --export '" + saved.string() + "'"}) {
    const std::string cmd = std::string("'") + TALLYROOT_BINARY + "' scan '" + dir.string() + "'" + extra +
                            " >/dev/full 2>'" + err.string() + "'";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st)) << extra;
    EXPECT_EQ(WEXITSTATUS(st), 1) << extra;
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("cannot write the answer"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::exists(saved));  // the export itself went through
  fs::remove(err);
  fs::remove(saved);
}
