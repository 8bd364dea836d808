// Saved scans read from files: what is not a regular file is refused without
// waiting on it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "ncdu_import.hpp"
#include "scan_fixture.hpp"

namespace tallyroot::testing {
namespace {

constexpr std::string_view kScan = "[1,0,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":3,\"dsize\":4096}]]";

// Runs the import on a thread of its own. Should it wait on `fifo` after
// all, a writer opened on the FIFO releases it, so the test fails instead
// of hanging.
ImportOutcome import_guarded(const fs::path& path, const fs::path& fifo = {}) {
  auto result = std::async(std::launch::async, [&] { return import_ncdu_file(path.string()); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the import waits on " << path;
    if (!fifo.empty()) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  return result.get();
}

TEST(NcduFile, OnlyARegularFileIsOpened) {
  TempDir dir;
  std::ofstream(dir.path / "scan.json") << kScan;
  const fs::path fifo = dir.path / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir.path / "to-pipe.json");
  fs::create_symlink(dir.path / "scan.json", dir.path / "to-scan.json");
  fs::create_directory(dir.path / "folder.json");
  struct Case {
    fs::path path;
    std::string error;  // empty: it reads
  };
  const Case cases[] = {
      {fifo, "geen bestand"},                   // no writer: an open that waits would never return
      {dir.path / "to-pipe.json", "geen bestand"},
      {"/dev/null", "geen bestand"},
      {dir.path / "folder.json", "geen bestand"},
      {dir.path / "missing.json", "niet gevonden"},
      {dir.path / "to-scan.json", ""},          // a link the user names leads to its file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImportOutcome r = import_guarded(c.path, fifo);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.tree.has_value(), c.error.empty());
  }
  EXPECT_EQ(import_guarded(fifo, fifo).failure.problem, ImportProblem::not_a_file);
}

TEST(NcduFile, AnUnreadableFileIsRefusedAsSuch) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  std::ofstream(dir.path / "scan.json") << kScan;
  fs::permissions(dir.path / "scan.json", fs::perms::none);
  EXPECT_EQ(import_ncdu_file((dir.path / "scan.json").string()).error, "geen toegang");
}

}  // namespace
}  // namespace tallyroot::testing
