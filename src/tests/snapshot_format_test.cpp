// The snapshot file: what is kept, reading it back, and refusing damaged
// bytes and claims beyond what the writer makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "removal.hpp"
#include "tests/snapshot_fixtures.hpp"
#include "app/snapshot_format.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

// Takes trees through encode_folders and write_snapshot into file bytes and back through
// read_snapshot, then compares the folders that survive. Damaged or handmade files go to the same
// reader, which must refuse them with a reason. The header carries totals for the whole tree,
// while the body holds only folders at or above a size threshold, so the two are checked
// separately. The limits are tried from both sides: the largest value accepted and the first one
// refused.
constexpr std::uint64_t MiB = 1u << 20;

// big (5 MiB: keep/ 3 MiB with deep/ 2 MiB, small/ 100 bytes), tiny/ 10 bytes.
Tree sample_tree() {
  // The root name holds a byte that is not valid UTF-8, to show that names are kept as raw bytes.
  // In all there are six files and 6 MiB + 110 bytes.
  return make_tree(DirSpec{"/data/ro\xffot",
                           {{"top.bin", MiB}},
                           {DirSpec{"big",
                                    {{"a.iso", 2 * MiB}},
                                    {DirSpec{"keep", {{"k.mp4", MiB}}, {DirSpec{"deep", {{"d.zip", 2 * MiB}}, {}}}},
                                     DirSpec{"small", {{"s.txt", 100}}, {}}}},
                            DirSpec{"tiny", {{"t.txt", 10}}, {}}}});
}

// Size and file count are read from the tree as it is now, so a tree that is changed must be
// changed before this call.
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

// Rebuilds each path by following parents up to folder 0 and reversing the names: deep, keep, big
// becomes big/keep/deep. The root has no name to show and becomes a dot.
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
    // small and tiny have no record of their own, but their 100 and 10 bytes still count in the
    // folders above them.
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
  // One byte above deep's size, which drops deep and leaves keep with its 3 MiB. A parent is at
  // least as large as its child, so raising the threshold cannot orphan a folder.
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
  // Header and body are both made after the removal, so their totals agree.
  const SnapshotRead read = read_snapshot(write_snapshot(header_for(tree), encode_folders(tree)));
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(paths_of(*read.snapshot), (std::vector<std::string>{".", "big"}));
  // big had 5 MiB + 100 and lost the 3 MiB of keep.
  EXPECT_EQ(read.snapshot->folders[1].size, 2 * MiB + 100);
}

TEST(SnapshotFormat, DamagedBytesAreRefusedWithAReason) {
  const Tree tree = sample_tree();
  for (bool compress : {true, false}) {
    const std::string file = write_snapshot(header_for(tree), encode_folders(tree), compress);
    // Tries every shorter length, from the empty file to one byte short of the whole.
    for (std::size_t length = 0; length < file.size(); ++length) {
      const SnapshotRead read = read_snapshot(std::string_view(file).substr(0, length));
      EXPECT_FALSE(read.snapshot) << "cut at " << length;
      EXPECT_FALSE(read.error.empty());
      // Cuts behind the header count too: even the header reader refuses a file whose body is not
      // complete.
      EXPECT_FALSE(read_snapshot_header(std::string_view(file).substr(0, length)).snapshot) << length;
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      std::string bad = file;
      // One bit is flipped in each byte in turn. The reason is not compared, as it depends on
      // which part was hit.
      bad[at] = static_cast<char>(bad[at] ^ 0x20);
      EXPECT_FALSE(read_snapshot(bad).snapshot) << "byte " << at;
    }
    EXPECT_EQ(read_snapshot(file + "x").error, "trailing bytes after the body");
  }
  std::string future = write_snapshot(header_for(tree), encode_folders(tree));
  // Byte 8 is the low byte of the version, right after the eight bytes that mark the file. The
  // checksum is not made right again, so the expected message also shows that the version is
  // judged before the checksum.
  future[8] = static_cast<char>(kSnapshotVersion + 1);
  EXPECT_EQ(read_snapshot(future).error, "written by a newer version (format 2)");
  EXPECT_EQ(read_snapshot("not a snapshot at all").error, "not a snapshot file");
  EXPECT_EQ(read_snapshot("").error, "not a snapshot file");
}

// A few hundred bytes can unpack to tens of millions of folders, and a header
// can claim any length: the reader takes what the writer makes at most, and
// checks a claim before it unpacks anything.
TEST(SnapshotFormat, ClaimsBeyondWhatTheWriterMakesAreRefused) {
  const std::string widest = write_snapshot(empty_root(), chain(kMaxSnapshotFolders));
  const SnapshotRead most = read_snapshot(widest);
  ASSERT_TRUE(most.snapshot) << most.error;
  EXPECT_EQ(most.snapshot->folders.size(), kMaxSnapshotFolders);
  // In a chain each folder's parent is the one just before it, so the last, at index
  // kMaxSnapshotFolders - 1, points to the index below.
  EXPECT_EQ(most.snapshot->folders.back().parent, kMaxSnapshotFolders - 2);

  SnapshotBody three = chain(3);
  // The records unpack to 10 + 11 + 11 = 32 bytes. A count of two lets the smaller length claimed
  // below pass the header's checks, so only unpacking can reveal the surplus.
  three.folders = 2;  // with a claim of two folders' bytes, the body unpacks to more
  const std::string bomb = write_snapshot(empty_root(), chain(kMaxSnapshotFolders + 1));
  EXPECT_LT(bomb.size(), 4096u) << "the chain packs small";
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  };
  // The length claims sit one byte outside the range that the folder count allows, except for the
  // 512 MiB one. claiming() renews the checksum, so the refusal comes from the claim and not from
  // a damaged header.
  const std::vector<Case> cases = {
      {"one folder more than the writer keeps", bomb, "implausible folder count"},
      {"512 MiB claimed for one folder", claiming(write_snapshot(empty_root(), chain(1)), 512ull << 20),
       "implausible body length"},
      {"more claimed than the longest records", claiming(widest, kMaxSnapshotFolders * kMaxSnapshotRecord + 1),
       "implausible body length"},
      {"less claimed than the shortest records", claiming(widest, kMaxSnapshotFolders * kMinSnapshotRecord - 1),
       "implausible body length"},
      {"more unpacked than claimed", claiming(write_snapshot(empty_root(), three), 2 * kMinSnapshotRecord),
       "body does not decompress"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_snapshot(c.file).error, c.error) << c.what;
    // The header reader does not unpack the body, so it cannot notice the last case.
    if (std::string_view(c.error) != "body does not decompress") {
      EXPECT_EQ(read_snapshot_header(c.file).error, c.error) << c.what;
    }
  }
}

TEST(SnapshotFormat, NamesLongerThanTheWriterKeepsAreLeftOutAndRefused) {
  const std::string longest(kMaxSnapshotName, 'n');
  // The folder "in" has a short name and is large enough, but its parent's name is one byte too
  // long, so it goes with its parent.
  const Tree tree = make_tree(DirSpec{"/r",
                                      {},
                                      {DirSpec{longest, {{"a", 2 * MiB}}, {}},
                                       DirSpec{longest + "x", {{"b", 2 * MiB}}, {DirSpec{"in", {{"c", 2 * MiB}}, {}}}}}});
  const SnapshotRead read = read_snapshot(write_snapshot(header_for(tree), encode_folders(tree)));
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(paths_of(*read.snapshot), (std::vector<std::string>{".", longest}));

  // These records are built by hand, past the writer's own limit on names, so the reader's check
  // is tested by itself. The root is folder 0, which makes the long name folder 1.
  for (const std::size_t length : {kMaxSnapshotName, kMaxSnapshotName + 1}) {
    SnapshotBody body;
    body.folders = 2;
    put_record(body.raw, 0, "");
    put_record(body.raw, 1, std::string(length, 'n'));
    const SnapshotRead crafted = read_snapshot(write_snapshot(empty_root(), body));
    EXPECT_EQ(crafted.snapshot.has_value(), length == kMaxSnapshotName) << length;
    if (length > kMaxSnapshotName) {
      EXPECT_EQ(crafted.error, "folder 1 is malformed");
    }
  }
}

// A whole header with its checksum right, and only that, passes for one of ours.
TEST(SnapshotFormat, AFileStartsAsASnapshotOnlyWithAWholeHeader) {
  const std::string file = write_snapshot(header_for(sample_tree()), encode_folders(sample_tree()));
  // The fixed fields take 88 bytes, the root path 11 and the checksum 4, so this header ends at
  // byte 103.
  const std::size_t header = 8 + 4 + 4 + 8 * 6 + 4 + 8 + 8 + 4 + sample_tree().name(0).size() + 4;
  EXPECT_TRUE(starts_as_snapshot(file));
  EXPECT_TRUE(starts_as_snapshot(file.substr(0, header)));
  // Without the last byte of the checksum the header is not whole.
  EXPECT_FALSE(starts_as_snapshot(file.substr(0, header - 1)));
  std::string flipped = file;
  flipped[20] ^= 1;
  EXPECT_FALSE(starts_as_snapshot(flipped));
  // A header whose claims are refused is still one of ours, to be cleared.
  EXPECT_TRUE(starts_as_snapshot(claiming(file, 512ull << 20)));
  EXPECT_FALSE(starts_as_snapshot(""));
  // The opening mark alone is right here, and that is not enough.
  EXPECT_FALSE(starts_as_snapshot("TRHSNAP\x1a but nothing after"));
}

}  // namespace
}  // namespace tallyroot
