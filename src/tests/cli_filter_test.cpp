// The sizes and ages the command line's filter options take.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cli_filter.hpp"

using tallyroot::parse_age;
using tallyroot::parse_size;

TEST(CliFilterSize, UnitsAreDecimalOrBinaryAsTheyAreWritten) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"1048576", 1048576},
      {"500M", 500000000},
      {"500mb", 500000000},
      {"2G", 2000000000},
      {"1.5GiB", 1610612736},
      {"1.5gi", 1610612736},
      {"3KiB", 3072},
      {"1T", 1000000000000},
      {"1TiB", 1099511627776},
      {"10B", 10},
      {"1.0001k", 1001},  // a part of a byte rounds up: at least that size
      {"18446744073709551615", UINT64_MAX},
      {"16777215.999999TiB", 18446744073708452105ull},
      {"18446744073709551616", std::nullopt},
      {"16777216TiB", std::nullopt},
      {"1.5", std::nullopt},
      {"1.", std::nullopt},
      {".5k", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e6", std::nullopt},
      {"1 M", std::nullopt},
      {"1MiBs", std::nullopt},
      {"", std::nullopt},
      {"k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.bytes) << c.text;
}

TEST(CliFilterAge, AgesCountBackFromTodayToTheStartOfADay) {
  // Both sides are local midnights, so the cases hold in any time zone.
  const auto day = [](const char* text) { return *parse_age(text, 0); };
  const auto noon = [&](const char* date) { return day(date) + 12 * 3600; };
  const struct {
    const char* age;
    const char* today;
    const char* is;
  } cases[] = {
      {"0d", "2024-03-31", "2024-03-31"},
      {"30d", "2024-03-31", "2024-03-01"},
      {"2w", "2024-03-10", "2024-02-25"},
      {"1m", "2024-03-31", "2024-02-29"},  // no March 31 in February: its last day
      {"1M", "2023-03-31", "2023-02-28"},
      {"6m", "2024-03-15", "2023-09-15"},
      {"14m", "2024-01-15", "2022-11-15"},
      {"1y", "2024-02-29", "2023-02-28"},
      {"2y", "2024-06-01", "2022-06-01"},
      {"4y", "2024-02-29", "2020-02-29"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_age(c.age, noon(c.today)), day(c.is)) << c.age << " from " << c.today;

  for (const char* bad : {"2023-02-29", "2024-00-10", "2024-04-31", "0000-01-01", "2024-1-01", "24-01-01x", "30",
                          "d", "-3d", "3h", "3 d", "1.5y", "12345678d", ""}) {
    bool formed = true;
    EXPECT_EQ(parse_age(bad, noon("2024-03-31"), &formed), std::nullopt) << bad;
    EXPECT_FALSE(formed) << bad;
  }
  // A day the system's clock may not hold (Windows' starts in 1970) is still well formed.
  for (const char* far : {"1960-01-01", "9999999y"}) {
    bool formed = false;
    parse_age(far, noon("2024-03-31"), &formed);
    EXPECT_TRUE(formed) << far;
  }
}
