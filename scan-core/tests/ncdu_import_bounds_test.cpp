// Reading a saved scan within bounds: a cancel, a source that ends early or
// fails, the memory limit, and the errors told in either language.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "ncdu_import.hpp"

namespace tallyroot::testing {
namespace {

// A source that turns the cancel flag after a few refills, as a Stop pressed
// halfway through a long read: the import ends there, without a tree.
TEST(NcduImportCancel, StopsAtTheNextRefillWithoutATree) {
  std::atomic<bool> cancel{false};
  ImportOptions options;
  options.cancel = &cancel;
  const std::string head = "[1,0,{},[{\"name\":\"/r\"}";
  const std::string entry = ",{\"name\":\"f\",\"asize\":1}";
  int refills = 0;
  bool past_cancel = false;
  ImportOutcome r = import_ncdu(
      [&](char* buffer, std::size_t capacity) -> long {
        if (cancel.load()) past_cancel = true;
        if (++refills == 3) cancel.store(true);
        std::string chunk = refills == 1 ? head : "";
        while (chunk.size() + entry.size() <= capacity) chunk += entry;
        std::memcpy(buffer, chunk.data(), chunk.size());
        return static_cast<long>(chunk.size());
      },
      options);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.tree);
  EXPECT_EQ(r.error, "afgebroken");
  EXPECT_EQ(refills, 3);
  EXPECT_FALSE(past_cancel);
  // Set before the start, nothing is read at all; unset, the same text reads.
  refills = 0;
  r = import_ncdu([&](char*, std::size_t) -> long { return ++refills, 0; }, options);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(refills, 0);
  cancel.store(false);
  r = import_ncdu_text(head + entry + "]]", options);
  EXPECT_FALSE(r.cancelled);
  ASSERT_TRUE(r.tree) << r.error;
}

// A source that ends before the size its file had (a file cut while it is
// read) fails at that place, saying so; one that fails to read says that.
TEST(NcduImportSource, AShortenedOrFailingSourceNamesItsCause) {
  const std::string head = "[1,0,{},[{\"name\":\"/r\"},{\"name\":\"f\"";
  for (const long end : {kSourceShortened, -1L}) {
    bool sent = false;
    ImportOutcome r = import_ncdu(
        [&](char* buffer, std::size_t) -> long {
          if (sent) return end;
          sent = true;
          std::memcpy(buffer, head.data(), head.size());
          return static_cast<long>(head.size());
        },
        {});
    EXPECT_FALSE(r.tree);
    EXPECT_EQ(r.error, end == kSourceShortened ? "regel 1, kolom 34: het bestand werd korter terwijl het gelezen werd"
                                               : "regel 1, kolom 34: het bestand kon niet verder gelezen worden");
  }
}

// The memory a tree would need is counted as its entries are read; past the
// limit the import stops there, with the limit in its text, before reading on.
TEST(NcduImportLimits, ATreeNeedingMoreThanTheMemoryLimitIsRefusedEarly) {
  std::string text = "[1,0,{},[{\"name\":\"/r\"}";
  for (int i = 0; i < 100000; ++i) text += ",[{\"name\":\"d" + std::to_string(i) + "\"}]";
  text += "]]";
  ImportOptions options;
  options.max_memory = 5'000'000;
  std::size_t at = 0;
  ImportOutcome r = import_ncdu(
      [&](char* buffer, std::size_t capacity) -> long {
        const std::size_t n = std::min(capacity, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      options);
  EXPECT_FALSE(r.tree);
  EXPECT_EQ(r.failure.problem, ImportProblem::too_large);
  EXPECT_EQ(r.error, "te groot: de scan heeft meer dan 5 MB geheugen nodig");
  EXPECT_EQ(import_error_text(r.failure, TextLanguage::english), "too large: the scan needs more than 5 MB of memory");
  EXPECT_LT(at, text.size());
  // The same tree within a limit that holds it, and within the machine's share.
  options.max_memory = 100'000'000;
  EXPECT_TRUE(import_ncdu_text(text, options).tree);
  EXPECT_TRUE(import_ncdu_text(text).tree);
  EXPECT_GT(import_memory_share(), 0u);
}

// The same failure in the bridge's Dutch and a terminal's English.
TEST(NcduImportErrors, EachSideRendersItsOwnLanguage) {
  struct Case {
    std::string input;
    const char* dutch;
    const char* english;
  };
  const Case cases[] = {
      {"[1,2,{},\n[{\"name\" \"/r\"}]]", "regel 2, kolom 10: verwachtte ':'", "line 2, column 10: expected ':'"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":-1}]]", "regel 1, kolom 24: negatief getal bij \"asize\"",
       "line 1, column 24: negative number at \"asize\""},
      {"", "regel 1, kolom 1: het bestand houdt te vroeg op", "line 1, column 1: the file ends too early"},
  };
  for (const Case& c : cases) {
    ImportOutcome r = import_ncdu_text(c.input);
    EXPECT_EQ(r.error, c.dutch);
    EXPECT_EQ(import_error_text(r.failure, TextLanguage::dutch), c.dutch);
    EXPECT_EQ(import_error_text(r.failure, TextLanguage::english), c.english);
  }
  ImportError missing;
  missing.problem = ImportProblem::not_found;
  EXPECT_EQ(import_error_text(missing, TextLanguage::english), "not found");
}

}  // namespace
}  // namespace tallyroot::testing
