// What grew and shrank between two trees, for sizes that use all 64 bits:
// a change of 2^63 bytes or more fits no signed 64-bit number.

#include "app/history_compare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "saturating.hpp"
#include "app/snapshot_format.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

constexpr std::uint64_t kHugeFile = (std::uint64_t{1} << 63) - 1;

Snapshot snapshot_of(const Tree& tree, std::uint64_t threshold = 0, std::size_t max_folders = 0) {
  SnapshotHeader header;
  header.root = std::string(tree.name(0));
  header.size = tree.node(0).size;
  header.files = tree.files(0);
  SnapshotRead read = read_snapshot(write_snapshot(header, encode_folders(tree, threshold, max_folders), false));
  EXPECT_TRUE(read.snapshot) << read.error;
  return read.snapshot ? std::move(*read.snapshot) : Snapshot{};
}

// Each change as "list status path before→size": the list that holds it
// ("+" what grew, "-" what shrank), then its own status.
std::vector<std::string> changes(const DirSpec& before, const DirSpec& after) {
  const Tree then = make_tree(before);
  const Tree now = make_tree(after);
  Baseline baseline;
  baseline.snapshot = snapshot_of(then);
  match_baseline(now, baseline);
  const Growth growth = growth_since(now, baseline, 100);
  std::vector<std::string> out;
  static const char* kStatus[] = {"past", "grown", "shrunk", "gone"};
  for (const auto& [list, sign] : {std::pair{&growth.grew, "+ "}, std::pair{&growth.shrank, "- "}}) {
    for (const Change& c : *list) {
      out.push_back(sign + std::string(kStatus[static_cast<int>(c.status)]) + " " + c.path + " " +
                    std::to_string(c.before) + "→" + std::to_string(c.size));
    }
  }
  return out;
}

DirSpec folder(const char* name, std::vector<FileSpec> files) { return {name, std::move(files), {}}; }
DirSpec root(std::vector<DirSpec> folders) { return {"/r", {}, std::move(folders)}; }

TEST(GrowthCompare, ChangesOfHalfTheRangeAndMore) {
  const std::string big = std::to_string(kHugeFile + 11);  // 2^63 + 10
  const std::string huge = std::to_string(kHugeFile);
  const DirSpec small = folder("d", {{"f", 10}});
  const DirSpec new_big = folder("n", {{"h", kHugeFile}, {"g", 11}});
  const DirSpec x = folder("one", {{"x", kHugeFile}}), y = folder("two", {{"y", kHugeFile}}),
                z = folder("three", {{"z", kHugeFile}});
  struct Case {
    const char* what;
    DirSpec before, after;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a folder grows by 2^63 bytes",
       root({small}),
       root({folder("d", {{"f", 10}, {"h", kHugeFile}, {"g", 1}})}),
       {"+ grown d 10→" + big}},
      {"a new folder of 2^63 bytes", root({small}), root({small, new_big}), {"+ past n 0→" + big}},
      {"a folder of 2^63 bytes gone", root({small, new_big}), root({small}), {"- gone n " + big + "→0"}},
      {"a folder shrinks from 2^63 bytes to none",
       root({folder("d", {{"h", kHugeFile}, {"g", 11}})}),
       root({folder("d", {})}),
       {"- shrunk d " + big + "→0"}},
      // The root stays at the ceiling; the folder below it grows by one byte.
      {"one byte more below a total at the ceiling",
       root({x, y, z}),
       root({folder("one", {{"x", kHugeFile}, {"b", 1}}), y, z}),
       {"+ grown one " + huge + "→" + std::to_string(kHugeFile + 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(changes(c.before, c.after), c.want);
  }
}

// What the row marks say of each folder of `after` against a snapshot of
// `before` that keeps folders of at least `threshold` bytes: its size then,
// "past" when it grew past the threshold, "-" when nothing is known.
std::vector<std::string> marks(const DirSpec& before, const DirSpec& after, std::uint64_t threshold,
                               std::size_t max_folders = 0) {
  const Tree then = make_tree(before);
  const Tree now = make_tree(after);
  Baseline baseline;
  baseline.snapshot = snapshot_of(then, threshold, max_folders);
  match_baseline(now, baseline);
  std::vector<NodeId> folders;
  for (NodeId id = 1; id < now.size(); ++id) {
    if (now.node(id).is_folder()) folders.push_back(id);
  }
  std::vector<std::string> out;
  const std::vector<SizeThen> sizes = baseline_sizes(now, baseline, folders);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const SizeThen& t = sizes[i];
    out.push_back(std::string(now.name(folders[i])) + " " +
                  (t.kind == SizeThen::Kind::size ? std::to_string(t.size)
                   : t.kind == SizeThen::Kind::past ? "past"
                                                    : "-"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A snapshot leaves small folders out, so a folder it lacks is not new: it may
// have been there, just small. Only one now at or above the threshold, below
// a folder the snapshot kept, certainly grew past it.
TEST(GrowthCompare, AFolderTheSnapshotLacksIsNewOnlyWhenItWouldHaveBeenKept) {
  const std::string long_name(kMaxSnapshotName + 1, 'x');
  const DirSpec same = root({folder("big", {{"f", 500}}), folder("small", {{"s", 5}}),
                             {"mid", {{"m", 200}}, {folder("tiny", {{"t", 1}})}}});
  struct Case {
    const char* what;
    DirSpec before, after;
    std::uint64_t threshold;
    std::size_t max_folders;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a rescan with nothing changed", same, same, 100, 0, {"big 500", "mid 201", "small -", "tiny -"}},
      {"small folders that grew past the threshold, one inside the other",
       same,
       root({folder("big", {{"f", 500}}), {"small", {{"s", 5}}, {folder("in", {{"i", 300}})}},
             {"mid", {{"m", 200}}, {folder("tiny", {{"t", 150}})}}}),
       100, 0, {"big 500", "in past", "mid 201", "small past", "tiny past"}},
      {"a new folder still under the threshold", same,
       root({folder("big", {{"f", 500}}), folder("small", {{"s", 5}}), folder("fresh", {{"n", 99}}),
             {"mid", {{"m", 200}}, {folder("tiny", {{"t", 1}})}}}),
       100, 0, {"big 500", "fresh -", "mid 201", "small -", "tiny -"}},
      {"a name too long to be kept", root({folder("big", {{"f", 500}})}),
       root({folder("big", {{"f", 500}}), folder(long_name.c_str(), {{"x", 400}})}), 100, 0,
       {"big 500", long_name + " -"}},
      // Room for one folder besides the root: the threshold rises to 202, and
      // mid (201) was left out for its size, not because it was not there.
      {"a threshold raised for too many folders", same, same, 100, 2, {"big 500", "mid -", "small -", "tiny -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(marks(c.before, c.after, c.threshold, c.max_folders), c.want);
  }
}

}  // namespace
}  // namespace tallyroot
