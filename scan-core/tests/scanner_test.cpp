/*
 * Checks the scanner behaviour that does not depend on the platform: thread counts, roots that are
 * empty or cannot be scanned, cancelling, and the order of a large listing. Each scanning case
 * builds a real tree in a TempDir, runs scan() with a fresh ScanState, and compares the counters
 * left there and the returned tree with sums worked out by the test. Those sums add own_size_of()
 * to the file bytes, because folders and links count too.
 */
#include "scanner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "queries.hpp"
#include "scan_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;
namespace fs = std::filesystem;

TEST(Scanner, PoolSize) {
  // Twice the argument, held between 4 and 32: 1 would give 2 and is raised to 4, 64 would give
  // 128 and is cut to 32. Zero is a case of its own.
  const std::pair<unsigned, unsigned> cases[] = {{0, 8}, {1, 4}, {2, 4}, {3, 6}, {6, 12}, {16, 32}, {64, 32}};
  for (auto [p, t] : cases) EXPECT_EQ(pool_threads(p), t) << p;
}

TEST(Scanner, EmptyFolderMissingPathAndFile) {
  TempDir tmp;
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(out.tree->size(), 1u);
  EXPECT_EQ(out.tree->name(0), native(tmp.path));
  EXPECT_EQ(s.dirs, 1u);
  EXPECT_EQ(s.files, 0u);
  EXPECT_EQ(s.bytes, own_size_of(tmp.path));
  EXPECT_EQ(out.tree->node(0).size, own_size_of(tmp.path));
  EXPECT_EQ(s.denied, 0u);

  write_file(tmp.path / "plain.txt", 3);
  // A root that is no folder is refused before anything is counted.
  for (const fs::path& p : {tmp.path / "missing", tmp.path / "plain.txt", fs::path("")}) {
    ScanState s2;
    EXPECT_EQ(scan(p, s2).status, ScanStatus::not_found) << p;
    EXPECT_EQ(s2.dirs + s2.files + s2.bytes + s2.denied, 0u);
  }
}

TEST(Scanner, CancelDuringAWalk) {
  TempDir tmp;
  for (int i = 0; i < 200; ++i)
    for (int j = 0; j < 60; ++j) fs::create_directories(tmp.path / std::to_string(i) / std::to_string(j));
  ScanState s;
  ScanOutcome out;
  std::thread walker([&] { out = scan(tmp.path, s); });
  while (s.dirs.load() < 50) std::this_thread::yield();
  // Set only once 50 folders are counted, so the walk is under way; `out` belongs to the walker
  // until the join.
  s.cancel = true;
  walker.join();
  EXPECT_EQ(out.status, ScanStatus::cancelled);
  EXPECT_FALSE(out.tree);
  const auto dirs = s.dirs.load();
  // The full tree has 200 * 61 + 1 = 12,201 folders.
  EXPECT_LT(dirs, 200u * 61u + 1u);

  ScanState pre;
  pre.cancel = true;
  EXPECT_EQ(scan(tmp.path, pre).status, ScanStatus::cancelled);
  EXPECT_EQ(pre.dirs, 0u);
}

TEST(Scanner, LargeFolderListedInBlocksKeepsItsOrder) {
  // Enough entries for the lookups to run in parallel blocks (where the
  // listing looks entries up): files, folders and links mixed, the result in
  // the file system's own listing order.
  TempDir tmp;
  for (int i = 0; i < 6000; ++i) {
    const fs::path p = tmp.path / ("e" + std::to_string(i) + (i % 3 ? ".txt" : ""));
    if (i % 7 == 0) {
      fs::create_directory(p);
      write_file(p / "inner.bin", 2);
#ifndef _WIN32
    } else if (i % 11 == 0) {
      fs::create_symlink(tmp.path / "e1.txt", p);
#endif
    } else {
      write_file(p, static_cast<std::size_t>(i % 5));
    }
  }
  std::vector<std::string> files_in_order, dirs_in_order;
  std::uint64_t bytes = own_size_of(tmp.path);
  for (const auto& e : fs::directory_iterator(tmp.path)) {
    // Links go first because is_directory() and file_size() follow them and would measure e1.txt
    // instead.
    if (e.is_symlink()) {
      bytes += own_size_of(e.path());
      continue;
    }
    if (e.is_directory()) {
      dirs_in_order.push_back(native(e.path().filename()));
      bytes += 2 + own_size_of(e.path());
    } else {
      files_in_order.push_back(native(e.path().filename()));
      bytes += fs::file_size(e.path());
    }
  }

  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  const Tree& t = *out.tree;
  EXPECT_EQ(t.node(0).size, bytes);
  EXPECT_EQ(s.dirs, 1 + dirs_in_order.size());
  // Each folder adds its one inner.bin.
  EXPECT_EQ(s.files, files_in_order.size() + dirs_in_order.size());
  // Pre-order ids: the root's files in listing order, then each folder in listing order.
  std::vector<std::string> files, dirs;
  for (NodeId id = 1; id < t.size(); ++id) {
    if (t.node(id).parent != 0) continue;
    (t.node(id).is_folder() ? dirs : files).emplace_back(t.name(id));
  }
  EXPECT_EQ(files, files_in_order);
  EXPECT_EQ(dirs, dirs_in_order);
}
