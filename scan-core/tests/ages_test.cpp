#include <gtest/gtest.h>

#include "ages.hpp"
#include "filter.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

// 2026-03-15 12:00:00 UTC and the band bounds it gives.
constexpr std::int64_t kNow = 1773576000;
constexpr std::int64_t kMonth = 1772323200;     // 2026-03-01
constexpr std::int64_t kYear = 1767225600;      // 2026-01-01
constexpr std::int64_t kTwoYears = 1710504000;  // 2024-03-15 12:00
constexpr std::int64_t kFiveYears = 1615809600; // 2021-03-15 12:00

}  // namespace

TEST(Ages, BoundsFollowTheCalendar) {
  EXPECT_EQ(age_bounds(kNow), (std::array<std::int64_t, 4>{kMonth, kYear, kTwoYears, kFiveYears}));
  // On February 29 the years back fall on February 28.
  EXPECT_EQ(age_bounds(1709186400),  // 2024-02-29 06:00
            (std::array<std::int64_t, 4>{1706745600, 1704067200, 1646028000, 1551333600}));
}

TEST(Ages, FilesFallInTheirBandsAtTheEdges) {
  Tree t = make_tree(D{"/r",
                       {{"future", 1, false, kNow + 999},
                        {"month-start", 2, false, kMonth},
                        {"just-before-month", 4, false, kMonth - 1},
                        {"year-start", 8, false, kYear},
                        {"last-year", 16, false, kYear - 1},
                        {"two-years", 32, false, kTwoYears},
                        {"past-two", 64, false, kTwoYears - 1},
                        {"five-years", 128, false, kFiveYears},
                        {"ancient", 256, false, 0}},
                       {D{"sub", {{"sub.iso", 512, false, kMonth + 5}}}}});
  const auto bands = age_bands(t, 0, kNow);
  ASSERT_TRUE(bands);
  const std::array<std::uint64_t, 5> bytes{1 + 2 + 512, 4 + 8, 16 + 32, 64 + 128, 256};
  const std::array<std::uint64_t, 5> files{3, 2, 2, 2, 1};
  for (std::size_t i = 0; i < kAgeBands; ++i) {
    EXPECT_EQ((*bands)[i].bytes, bytes[i]) << i;
    EXPECT_EQ((*bands)[i].files, files[i]) << i;
  }
  // Under a filter only the matching files count; a removed folder not at all.
  FilterSpec spec;
  spec.name = "*.iso";
  t.set_filter(compute_filter(t, spec));
  EXPECT_EQ((*age_bands(t, 0, kNow))[0].bytes, 512u);
  EXPECT_EQ((*age_bands(t, 0, kNow))[1].files, 0u);
  const NodeId sub = 10;
  ASSERT_EQ(t.name(sub), "sub");
  remove_node(t, sub);
  EXPECT_EQ((*age_bands(t, 0, kNow))[0].files, 0u);
  EXPECT_FALSE(age_bands(t, sub, kNow));
  EXPECT_FALSE(age_bands(t, 999, kNow));
}

// A tree of many thousand nodes is counted in parallel pieces: a piece that
// starts inside a removed folder, or inside one without a match under a
// filter, must count none of it, and every other file exactly once.
TEST(Ages, ABigTreeCountsAsOneWalkOverItsAttachedFiles) {
  D root{"/big"};
  for (int f = 0; f < 24; ++f) {
    D outer{"outer" + std::to_string(f)};
    for (int g = 0; g < 3; ++g) {
      D inner{"inner" + std::to_string(g)};
      for (int i = 0; i < 1500; ++i)
        // The last outer folder holds no .iso file.
        inner.files.push_back({(i % 7 == 0 ? "clip" : "doc") + std::to_string(i) + (i % 7 == 0 && f != 23 ? ".iso" : ".txt"),
                               static_cast<std::uint64_t>(i + 1), false, kFiveYears - 86400 + (i % 5) * (kNow - kFiveYears) / 4});
      outer.dirs.push_back(std::move(inner));
    }
    root.dirs.push_back(std::move(outer));
  }
  Tree t = make_tree(root);
  ASSERT_GT(t.size(), 100'000u);

  // The same sums by asking each file whether anything above it is removed.
  const auto by_file = [&t] {
    std::array<AgeBand, kAgeBands> out{};
    const auto bounds = age_bounds(kNow);
    const FilterState* filter = t.filter();
    for (NodeId id = 0; id < t.size(); ++id) {
      if (t.node(id).is_folder() || (filter && !(filter->marks[id] & kFileMatches))) continue;
      bool attached = true;
      for (NodeId p = id; p != kNoNode; p = t.node(p).parent) attached = attached && !t.node(p).is_removed();
      if (!attached) continue;
      std::size_t b = 0;
      while (b < bounds.size() && t.node(id).modified < bounds[b]) ++b;
      out[b].bytes += t.node(id).size;
      out[b].files += 1;
    }
    return out;
  };
  const auto expect_same = [&](const char* when) {
    const auto bands = age_bands(t, 0, kNow);
    ASSERT_TRUE(bands) << when;
    const auto want = by_file();
    for (std::size_t i = 0; i < kAgeBands; ++i) {
      EXPECT_EQ((*bands)[i].bytes, want[i].bytes) << when << " band " << i;
      EXPECT_EQ((*bands)[i].files, want[i].files) << when << " band " << i;
    }
  };
  expect_same("whole");
  // Removed folders of every size, so that pieces begin inside them.
  for (NodeId id = 1; id < t.size(); ++id) {
    const std::string_view name = t.name(id);
    if (name == "outer5" || name == "outer11" || (name == "inner1" && t.name(t.node(id).parent) == "outer17"))
      remove_node(t, id);
  }
  expect_same("removed");
  FilterSpec spec;
  spec.name = "*.iso";
  t.set_filter(compute_filter(t, spec));
  expect_same("filtered");
}
