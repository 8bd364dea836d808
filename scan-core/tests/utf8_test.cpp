#include <gtest/gtest.h>

#include "utf8.hpp"

using namespace tallyroot;

TEST(Utf8, LossyConversion) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC3", fffd},                                  // truncated two-byte sequence
      {"\xE2\x82", fffd},                              // truncated three-byte sequence: one mark
#ifdef _WIN32
      {"\xED\xA0\x80", fffd},                          // a lone surrogate of a name: one unit, one mark
      {"a\xED\xBF\xBFz", "a" + fffd + "z"},
#else
      {"\xED\xA0\x80", fffd + fffd + fffd},            // an encoded surrogate is not UTF-8
#endif
      {"\xC0\xAF", fffd + fffd},                       // overlong form
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
      {"x\x80\x80y", "x" + fffd + fffd + "y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf8_lossy(c.in), c.want);
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.in)));
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.want);
  }
}
