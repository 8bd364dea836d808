// The snapshot file: what is kept, reading it back, and refusing damaged bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "removal.hpp"
#include "snapshot_format.hpp"
#include "tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

constexpr std::uint64_t MiB = 1u << 20;

// big (5 MiB: keep/ 3 MiB with deep/ 2 MiB, small/ 100 bytes), tiny/ 10 bytes.
Tree sample_tree() {
  return make_tree(DirSpec{"/data/ro\xffot",
                           {{"top.bin", MiB}},
                           {DirSpec{"big",
                                    {{"a.iso", 2 * MiB}},
                                    {DirSpec{"keep", {{"k.mp4", MiB}}, {DirSpec{"deep", {{"d.zip", 2 * MiB}}, {}}}},
                                     DirSpec{"small", {{"s.txt", 100}}, {}}}},
                            DirSpec{"tiny", {{"t.txt", 10}}, {}}}});
}

SnapshotHeader header_for(const Tree& tree) {
  SnapshotHeader h;
  h.apparent = tree.apparent();
  h.time = 1766000000;
  h.session = 77;
  h.generation = 3;
  h.root = std::string(tree.name(0));
  h.size = tree.node(0).size;
  h.files = tree.files(0);
  return h;
}

std::vector<std::string> paths_of(const Snapshot& s) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < s.folders.size(); ++i) {
    std::vector<std::string_view> names;
    for (std::uint32_t k = i; k != 0; k = s.folders[k].parent) names.push_back(s.name(k));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (!path.empty()) path += '/';
      path += *it;
    }
    out.push_back(path.empty() ? "." : path);
  }
  return out;
}

TEST(SnapshotFormat, KeepsTheFoldersAboveTheThresholdInPreOrderBothWays) {
  const Tree tree = sample_tree();
  for (bool compress : {true, false}) {
    const std::string file = write_snapshot(header_for(tree), encode_folders(tree), compress);
    const SnapshotRead read = read_snapshot(file);
    ASSERT_TRUE(read.snapshot) << read.error;
    const Snapshot& s = *read.snapshot;
    EXPECT_EQ(s.header.root, "/data/ro\xffot");
    EXPECT_EQ(s.header.time, 1766000000);
    EXPECT_EQ(s.header.session, 77u);
    EXPECT_EQ(s.header.generation, 3u);
    EXPECT_EQ(s.header.threshold, kSnapshotThreshold);
    EXPECT_EQ(s.header.size, 6 * MiB + 110);
    EXPECT_EQ(s.header.files, 6u);
    EXPECT_EQ(paths_of(s), (std::vector<std::string>{".", "big", "big/keep", "big/keep/deep"}));
    const std::vector<std::uint64_t> sizes = {6 * MiB + 110, 5 * MiB + 100, 3 * MiB, 2 * MiB};
    for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(s.folders[i].size, sizes[i]) << i;
    EXPECT_EQ(s.folders[1].files, 4u);
    EXPECT_TRUE(read_snapshot_header(file).snapshot);
  }
}

TEST(SnapshotFormat, TooManyFoldersRaiseTheThresholdAndKeepEveryParent) {
  const Tree tree = sample_tree();
  // Room for three: the root and the two largest; a fourth (deep, 2 MiB) goes.
  const SnapshotBody body = encode_folders(tree, kSnapshotThreshold, 3);
  EXPECT_EQ(body.folders, 3u);
  EXPECT_EQ(body.threshold, 2 * MiB + 1);
  const SnapshotRead read = read_snapshot(write_snapshot(header_for(tree), body));
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(paths_of(*read.snapshot), (std::vector<std::string>{".", "big", "big/keep"}));
  // A root below the threshold is still there, alone.
  const Tree small = make_tree(DirSpec{"/s", {{"f", 5}}, {DirSpec{"d", {{"g", 5}}, {}}}});
  const SnapshotRead only_root = read_snapshot(write_snapshot(header_for(small), encode_folders(small)));
  ASSERT_TRUE(only_root.snapshot) << only_root.error;
  EXPECT_EQ(only_root.snapshot->folders.size(), 1u);
  EXPECT_EQ(only_root.snapshot->header.size, 10u);
}

TEST(SnapshotFormat, AFolderMovedToTheTrashIsLeftOutWithEverythingBelowIt) {
  Tree tree = sample_tree();
  NodeId keep = kNoNode;
  for (NodeId id = 0; id < tree.size(); ++id) {
    if (tree.name(id) == "keep") keep = id;
  }
  ASSERT_NE(keep, kNoNode);
  remove_node(tree, keep);
  const SnapshotRead read = read_snapshot(write_snapshot(header_for(tree), encode_folders(tree)));
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(paths_of(*read.snapshot), (std::vector<std::string>{".", "big"}));
  EXPECT_EQ(read.snapshot->folders[1].size, 2 * MiB + 100);
}

TEST(SnapshotFormat, DamagedBytesAreRefusedWithAReason) {
  const Tree tree = sample_tree();
  for (bool compress : {true, false}) {
    const std::string file = write_snapshot(header_for(tree), encode_folders(tree), compress);
    for (std::size_t length = 0; length < file.size(); ++length) {
      const SnapshotRead read = read_snapshot(std::string_view(file).substr(0, length));
      EXPECT_FALSE(read.snapshot) << "cut at " << length;
      EXPECT_FALSE(read.error.empty());
      EXPECT_FALSE(read_snapshot_header(std::string_view(file).substr(0, length)).snapshot) << length;
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      std::string bad = file;
      bad[at] = static_cast<char>(bad[at] ^ 0x20);
      EXPECT_FALSE(read_snapshot(bad).snapshot) << "byte " << at;
    }
    EXPECT_EQ(read_snapshot(file + "x").error, "trailing bytes after the body");
  }
  std::string future = write_snapshot(header_for(tree), encode_folders(tree));
  future[8] = static_cast<char>(kSnapshotVersion + 1);
  EXPECT_EQ(read_snapshot(future).error, "written by a newer version (format 2)");
  EXPECT_EQ(read_snapshot("not a snapshot at all").error, "not a snapshot file");
  EXPECT_EQ(read_snapshot("").error, "not a snapshot file");
}

}  // namespace
}  // namespace tallyroot
