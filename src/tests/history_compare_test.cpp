// What grew and shrank between two trees, for sizes that use all 64 bits:
// a change of 2^63 bytes or more fits no signed 64-bit number.

#include "app/history_compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saturating.hpp"
#include "app/snapshot_format.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;

constexpr std::uint64_t kHugeFile = (std::uint64_t{1} << 63) - 1;

Snapshot snapshot_of(const Tree& tree) {
  SnapshotHeader header;
  header.root = std::string(tree.name(0));
  header.size = tree.node(0).size;
  header.files = tree.files(0);
  SnapshotRead read = read_snapshot(write_snapshot(header, encode_folders(tree, 0), false));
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
  static const char* kStatus[] = {"added", "grown", "shrunk", "gone"};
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
      {"a new folder of 2^63 bytes", root({small}), root({small, new_big}), {"+ added n 0→" + big}},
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

}  // namespace
}  // namespace tallyroot
