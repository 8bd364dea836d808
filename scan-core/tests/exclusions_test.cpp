// The glob matcher and the exclusion rules, on both the system's fnmatch and
// the portable matcher that Windows uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exclusions.hpp"

namespace tallyroot {
namespace {

Exclusions rules_of(std::vector<std::string> patterns) {
  std::string error;
  auto made = Exclusions::make({std::move(patterns), false}, error);
  EXPECT_TRUE(made) << error;
  return made ? std::move(*made) : Exclusions();
}

TEST(Exclusions, GlobsOnNamesAndOnPathsBelowTheRoot) {
  struct Case {
    const char* pattern;
    const char* relative;  // the entry's path below the scanned folder; the name is its last part
    bool excluded;
  };
  const Case cases[] = {
      // A glob without '/' takes the name, wherever the entry lies.
      {"*.iso", "disk.iso", true},
      {"*.iso", "a/b/disk.iso", true},
      {"*.iso", "disk.iso.part", false},
      {"*.iso", ".iso", true},
      {"*iso", "a/iso", true},
      {"iso", "a/iso.x", false},
      {"node_modules", "web/node_modules", true},
      {"node_modules", "web/node_modules_old", false},
      {"*", ".hidden", true},  // a leading dot is not special
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      // Classes: ranges, negation with '!' or '^', a ']' right after the opening.
      {"[abc].log", "b.log", true},
      {"[abc].log", "d.log", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]x", "]x", true},
      {"\\*x", "*x", true},
      {"\\*x", "ax", false},
      // With '/', the path below the scanned folder, anchored there.
      {"build/*.o", "build/main.o", true},
      {"build/*.o", "src/build/main.o", false},
      {"/build/*.o", "build/main.o", true},
      {"*/cache", "home/cache", true},
      {"*/cache", "a/home/cache", false},  // '*' stays within one component
      {"a/**/z", "a/b/z", true},           // '**' is two '*': one component
      {"a/**/z", "a/b/c/z", false},
      {"a/?", "a/b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.relative);
    const std::string relative = c.relative;
    const std::string name = relative.substr(relative.rfind('/') + 1);
    EXPECT_EQ(rules_of({c.pattern}).excludes(name, relative), c.excluded);
    // The portable matcher agrees with the system's.
    const std::string pattern = c.pattern;
    const bool path = pattern.find('/') != std::string::npos;
    const std::string anchored = pattern.front() == '/' ? pattern.substr(1) : pattern;
    EXPECT_EQ(portable_glob_match(anchored, path ? relative : name, path), c.excluded);
  }
}

TEST(Exclusions, ThePortableMatcherBacktracksAndKeepsPathsApart) {
  struct Case {
    const char* pattern;
    const char* text;
    bool pathname;
    bool match;
  };
  const Case cases[] = {
      {"*a*b*c", "xxaxxbxxbxc", false, true}, {"*a*b*c", "xxaxxbxx", false, false},
      {"a*", "a", false, true},              {"", "", false, true},
      {"", "a", false, false},               {"*", "a/b", false, true},
      {"*", "a/b", true, false},             {"a?b", "a/b", true, false},
      {"a[/]b", "a/b", true, false},         {"*.c", ".c", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    EXPECT_EQ(portable_glob_match(c.pattern, c.text, c.pathname), c.match);
    EXPECT_EQ(glob_match(c.pattern, c.text, c.pathname), c.match);
  }
}

TEST(Exclusions, BadPatternsAreRefusedWithTheirText) {
  struct Case {
    std::string pattern;
    std::string error;  // empty: usable
  };
  const Case cases[] = {
      {"[abc", "unclosed '[' in exclude pattern \"[abc\""},
      {"a/[!", "unclosed '[' in exclude pattern \"a/[!\""},
      {"[]", "unclosed '[' in exclude pattern \"[]\""},
      {"x\\", "exclude pattern \"x\\\" ends in '\\'"},
      {"", "empty exclude pattern"},
      {std::string("a\0b", 3), "an exclude pattern holds a zero byte"},
      {"\\[abc", ""},
      {"[]abc]", ""},
      {"*.[ch]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(pattern_error(c.pattern), c.error);
    std::string error;
    const auto made = Exclusions::make({{"fine", c.pattern}, false}, error);
    EXPECT_EQ(made.has_value(), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(Exclusions, APatternFileSkipsCommentsAndBlankLines) {
  std::vector<std::string> out{"kept"};
  split_patterns("# build output\n*.o\n\n  \r\nbuild/tmp\r\n#x\nlast", out);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "*.o", "build/tmp", "last"}));
}

}  // namespace
}  // namespace tallyroot
