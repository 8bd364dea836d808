// `tallyroot scan --threads N` and TALLYROOT_THREADS.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_scan.hpp"
#include "cpu_budget.hpp"

namespace fs = std::filesystem;

namespace {

// Sets the variable for the length of a scope, so nothing is left for the next case. Null means
// unset, which is not the same as set to an empty string. On the way out the variable is unset,
// not put back to an earlier value.
struct Variable {
  explicit Variable(const char* value) {
    if (value) ::setenv(tallyroot::kThreadsVariable, value, 1);
    else ::unsetenv(tallyroot::kThreadsVariable);
  }
  ~Variable() { ::unsetenv(tallyroot::kThreadsVariable); }
};

struct ScanRun {
  int status = -1;
  // Also 0 where no walk was started; `scanned` tells the two apart.
  unsigned threads = 0;  // what the scan was asked for
  bool scanned = false;
  std::string out, err;
};

// run_cli_scan with `args` after "scan PATH", and a walk that only notes its
// pool size before doing the real one.
ScanRun run(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words{"tallyroot", "scan", dir.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must neither grow nor go away until the
  // call returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ScanRun r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.status = tallyroot::run_cli_scan(static_cast<int>(words.size()), argv.data(),
                                     [&](const std::string& p, tallyroot::ScanState& s) {
                                       r.scanned = true;
                                       // Noted before the real walk, so it is the number asked
                                       // for, not one the scan settled on.
                                       r.threads = s.threads;
                                       return tallyroot::scan_path(p, s);
                                     });
  // Ending both captures here lets the next run start its own, as GoogleTest allows one per stream
  // at a time.
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

struct CliThreads : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tallyroot-threads-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    fs::create_directory(dir / "sub");
  }
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(CliThreads, TheFlagOrTheVariableSetsThePool) {
  struct Case {
    const char* variable;
    std::vector<std::string> args;
    unsigned threads;
  } cases[] = {
      {nullptr, {}, 0},  // the scan chooses
      {nullptr, {"--threads", "1"}, 1},
      {nullptr, {"--threads", "1024"}, 1024},
      {"3", {}, 3},
      {"", {}, 0},
      {"3", {"--threads", "5"}, 5},
      {"junk", {"--threads", "5"}, 5},  // the flag wins, the variable is not read
  };
  for (const Case& c : cases) {
    // Lives to the end of the round, so the variable is in place while run() works.
    Variable v(c.variable);
    const ScanRun r = run(dir, c.args);
    // args is either empty or a flag with its value, so args[1] exists when it is read.
    const std::string what = std::string(c.variable ? c.variable : "(unset)") + " " + (c.args.empty() ? "" : c.args[1]);
    EXPECT_EQ(r.status, 0) << what << r.err;
    EXPECT_EQ(r.threads, c.threads) << what;
    // The folder and its empty sub: the real walk ran to its end with the pool size given.
    EXPECT_EQ(nlohmann::json::parse(r.out)["dirs"], 2) << what;
  }
}

TEST_F(CliThreads, ABadCountIsAnErrorBeforeTheScan) {
  // A 0 written out is refused, though in ScanState 0 is what leaves the choice to the scan. A
  // trailing space is enough to refuse a count as well.
  struct Case {
    const char* variable;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {nullptr, {"--threads", "0"}, "--threads needs a whole number from 1 to 1024, not \"0\""},
      {nullptr, {"--threads", "1025"}, "not \"1025\""},
      {nullptr, {"--threads", "-2"}, "not \"-2\""},
      {nullptr, {"--threads", "four"}, "not \"four\""},
      {nullptr, {"--threads", "\xff"}, "not \"\xef\xbf\xbd\""},  // shown as UTF-8
      {nullptr, {"--threads", ""}, "not \"\""},
      {nullptr, {"--threads"}, "usage:"},
      {"0", {}, "TALLYROOT_THREADS needs a whole number from 1 to 1024, not \"0\""},
      {"8 ", {}, "not \"8 \""},
      {"lots", {"--top", "2"}, "not \"lots\""},
  };
  for (const Case& c : cases) {
    Variable v(c.variable);
    const ScanRun r = run(dir, c.args);
    const std::string what = std::string(c.variable ? c.variable : "(unset)") + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.status, 2) << what;
    // The walk was not called, so the count was refused before any folder was read.
    EXPECT_FALSE(r.scanned) << what;
    EXPECT_TRUE(r.out.empty()) << what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
  }
}

TEST_F(CliThreads, TheProgramTakesTheFlag) {
  std::string cmd = "'";
  cmd += TALLYROOT_BINARY;
  cmd += "' scan '" + dir.string() + "' --threads 2 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // The pipe is drained first, as pclose waits for a program that could otherwise not finish
  // writing.
  const int st = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["dirs"], 2);
}
