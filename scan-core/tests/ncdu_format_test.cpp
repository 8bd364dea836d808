// The ncdu JSON format: our export read back, and bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ncdu_support.hpp"
#include "removal.hpp"
#include "scan_fixture.hpp"
#include "tree_fixture.hpp"

namespace tallyroot::testing {
namespace {

// A saved scan with what a disk scan cannot give as root: a denied folder,
// a folder's own size, a file that could not be read, an excluded entry.
constexpr std::string_view kSaved =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
    "[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096,\"dev\":7,\"mtime\":100},\n"
    "{\"name\":\"a.mp4\",\"asize\":10000,\"dsize\":12288,\"mtime\":200},\n"
    "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"read_error\":true,\"mtime\":300}],\n"
    "[{\"name\":\"links\",\"mtime\":400},\n"
    " {\"name\":\"one\",\"asize\":5000,\"dsize\":8192,\"ino\":42,\"hlnkc\":true,\"nlink\":3,\"mtime\":500},\n"
    " {\"name\":\"two\",\"asize\":5000,\"dsize\":8192,\"ino\":42,\"hlnkc\":true,\"nlink\":3,\"mtime\":500},\n"
    " {\"name\":\"other-dev\",\"asize\":5000,\"dsize\":8192,\"ino\":42,\"dev\":8,\"hlnkc\":true,\"mtime\":500},\n"
    " {\"name\":\"gone\",\"read_error\":true},\n"
    " {\"name\":\"proc\",\"excluded\":\"otherfs\"}],\n"
    "{\"name\":\"big\",\"asize\":9000000000,\"dsize\":9000001536,\"mtime\":-5,\"future_key\":[1,{\"x\":[]}]}]]\n";

TEST(NcduFormat, SavedScanReadsIntoTheTreeInEitherMeasure) {
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent);
    ImportOptions options;
    options.apparent = apparent;
    ImportOutcome r = import_ncdu_text(kSaved, options);
    ASSERT_TRUE(r.tree) << r.error;
    const Tree& t = *r.tree;
    EXPECT_EQ(t.name(0), "/data");
    EXPECT_EQ(t.apparent(), apparent);
    // Own folder sizes count; the link counts once per (dev, ino); the
    // excluded entry not at all.
    const std::uint64_t expected = apparent ? 4096 + 10000 + 4096 + 5000 + 5000 + 9000000000ull
                                            : 4096 + 12288 + 4096 + 8192 + 8192 + 9000001536ull;
    EXPECT_EQ(t.node(0).size, expected);
    EXPECT_EQ(t.files(0), 6u);  // a.mp4, one, two, other-dev, gone, big
    EXPECT_EQ(r.dirs, 3u);
    EXPECT_EQ(r.denied, 2u);  // the locked folder, and links (a file in it could not be read)
    const std::string d = describe(t);
    EXPECT_NE(d.find("/data/locked D 4096 4096 t300 denied"), std::string::npos) << d;
    EXPECT_NE(d.find(apparent ? "/data/big F 9000000000 9000001536 t0" : "/data/big F 9000001536 9000000000 t0"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("/data/links/two F " + std::string(apparent ? "5000 8192" : "8192 5000") +
                     " t500 link:/data/links/one"),
              std::string::npos)
        << d;
    EXPECT_EQ(d.find("proc"), std::string::npos) << d;
  }
}

TEST(NcduFormat, ExportReadsBackToTheSameTree) {
  // A scanned folder (sizes, times, links, a name that is not UTF-8) and a
  // read one (denied folders, folder sizes, a size past 32 bits).
  TempDir dir;
  write_file(dir.path / "a.txt", 5);
  fs::create_directories(dir.path / "sub" / "deeper");
  write_file(dir.path / "sub" / "b.bin", 70000);
#ifdef _WIN32
  // Windows names hold no quotes, line breaks or raw bytes, and its scans
  // count a linked file once per name.
  write_file(dir.path / "sub" / "deeper" / "c.txt", 3);
#else
  write_file(dir.path / "sub" / "deeper" / "quote\"back\\slash\nline", 3);
  write_file(dir.path / std::string("bad\xff\xfe name\x01"), 9);
  fs::create_hard_link(dir.path / "a.txt", dir.path / "sub" / "a-link");
#endif
  std::vector<Tree> trees = scan_both_measures(native(dir.path));
  ASSERT_EQ(trees.size(), 2u);
  ImportOutcome saved = import_ncdu_text(kSaved);
  ASSERT_TRUE(saved.tree) << saved.error;
  trees.push_back(std::move(*saved.tree));

  for (const Tree& original : trees) {
    const std::string text = export_text(original);
    ImportOptions options;
    options.apparent = original.apparent();
    ImportOutcome back = import_ncdu_text(text, options);
    ASSERT_TRUE(back.tree) << back.error << "\n" << text;
    EXPECT_EQ(describe(*back.tree), describe(original)) << text;
    EXPECT_EQ(back.tree->node(0).size, original.node(0).size);
    EXPECT_EQ(export_text(*back.tree), text);
    // And in the other measure, the two figures trade places.
    options.apparent = !original.apparent();
    ImportOutcome flipped = import_ncdu_text(text, options);
    ASSERT_TRUE(flipped.tree) << flipped.error;
    for (NodeId id = 0; id < flipped.tree->size(); ++id) {
      if (flipped.tree->node(id).is_folder()) continue;
      EXPECT_EQ(flipped.tree->file_size(id), back.tree->other_size(id));
      EXPECT_EQ(flipped.tree->other_size(id), back.tree->file_size(id));
    }
  }
#ifndef _WIN32
  // The raw name is written as ncdu writes it: bytes as they are, control
  // characters escaped.
  const std::string text = export_text(trees[0]);
  EXPECT_NE(text.find(std::string("\"bad\xff\xfe name\\u0001\"")), std::string::npos) << text;
  EXPECT_NE(text.find("\"quote\\\"back\\\\slash\\nline\""), std::string::npos) << text;
#endif
}

// Names of one hard-linked file in two folders, read in an order that is not
// the tree's, the second naming another size (as a damaged or hand-made file
// may): the file has the size its first name gives, and our export reads back
// to the very same text, since the name carrying the size is the same again.
TEST(NcduFormat, LinkedNamesAcrossFoldersReadBackTheSame) {
  constexpr std::string_view kLinks =
      "[1,2,{\"progname\":\"ncdu\"},\n"
      "[{\"name\":\"/r\"},\n"
      "[{\"name\":\"small\"},\n"
      " {\"name\":\"n1\",\"asize\":2,\"dsize\":4096,\"ino\":7,\"hlnkc\":true,\"nlink\":2}],\n"
      "[{\"name\":\"big\"},{\"name\":\"pad\",\"asize\":9000,\"dsize\":12288},\n"
      " {\"name\":\"n2\",\"asize\":2,\"dsize\":409600,\"ino\":7,\"hlnkc\":true,\"nlink\":2}],\n"
      "{\"name\":\"f\",\"asize\":5,\"dsize\":4096}]]\n";
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent);
    ImportOptions options;
    options.apparent = apparent;
    ImportOutcome first = import_ncdu_text(kLinks, options);
    ASSERT_TRUE(first.tree) << first.error;
    EXPECT_EQ(first.tree->node(0).size, apparent ? 2u + 9000 + 5 : 4096u + 12288 + 4096);
    const std::string text = export_text(*first.tree);
    ImportOutcome second = import_ncdu_text(text, options);
    ASSERT_TRUE(second.tree) << second.error;
    EXPECT_EQ(second.tree->node(0).size, first.tree->node(0).size);
    EXPECT_EQ(describe(*second.tree), describe(*first.tree));
    EXPECT_EQ(export_text(*second.tree), text);
  }
}

TEST(NcduFormat, RemovedNodesAreLeftOut) {
  ImportOutcome r = import_ncdu_text(kSaved);
  ASSERT_TRUE(r.tree);
  Tree& t = *r.tree;
  NodeId links = kNoNode;
  for (NodeId c : t.children(0))
    if (t.name(c) == "links") links = c;
  ASSERT_NE(links, kNoNode);
  remove_node(t, links);
  const std::string text = export_text(t);
  EXPECT_EQ(text.find("links"), std::string::npos);
  EXPECT_EQ(text.find("\"one\""), std::string::npos);
  ImportOutcome back = import_ncdu_text(text);
  ASSERT_TRUE(back.tree) << back.error;
  EXPECT_EQ(back.tree->node(0).size, t.node(0).size);
}

TEST(NcduFormat, NamesMayHoldTheMarkCharactersOfRawBytes) {
  // The private-use characters that stand in for raw bytes inside the reader,
  // given as such in the input, come out as themselves; raw bytes next to
  // them too, in every combination of escaped, raw and cut sequences.
  const std::string names[] = {
      "\xF4\x8F\xBD\xBF",                  // the mark itself
      "\xF4\x8F\xBD\xBF\xF4\x8F\xBC\x80",  // the mark and a pair's second half
      "\xF4\x8F\xBD\xBF\xFF",              // the mark, then a raw byte
      "\xC3",                              // a cut sequence at the end
      "\xE2\x82x\xF0\x9F\x98\x80\xED\xA0\x80",  // cut, an emoji, a surrogate
      "\xC0\xAF",                          // an overlong slash
  };
  for (const std::string& name : names) {
    const std::string text = "[1,0,{},[{\"name\":\"/r\"},{\"name\":\"" + name + "\",\"asize\":1,\"dsize\":512}]]";
    ImportOutcome r = import_ncdu_text(text);
    ASSERT_TRUE(r.tree) << r.error;
    ASSERT_EQ(r.tree->size(), 2u);
    EXPECT_EQ(r.tree->name(1), name);
  }
  ImportOutcome escaped = import_ncdu_text("[1,0,{},[{\"name\":\"/r\"},{\"name\":\"\\udbff\\udf7f\\u00ff\"}]]");
  ASSERT_TRUE(escaped.tree) << escaped.error;
  EXPECT_EQ(escaped.tree->name(1), "\xF4\x8F\xBD\xBF\xC3\xBF");
}

// The page words a failure itself, from its kind and place.
TEST(NcduFormat, BadInputTellsThePageItsKindAndPlace) {
  const std::string deep = [] {
    std::string s = "[1,0,{},[{\"name\":\"/r\"}";
    for (int i = 0; i < 20; ++i) s += ",[{\"name\":\"d\"}";
    return s + std::string(20, ']') + "]]";
  }();
  struct Case {
    std::string input;
    ImportProblem problem;
    std::string code;
  };
  const Case cases[] = {
      {"", ImportProblem::ends_early, "import:ends_early:1:1"},
      {"{\"a\":1}", ImportProblem::expected_number_or_folder, "import:expected_number_or_folder:1:1"},
      {"[1,2,{},\n[{\"name\" \"/r\"}]]", ImportProblem::expected_colon, "import:expected_colon:2:10"},
      {"[2,0,{},[{\"name\":\"/r\"}]]", ImportProblem::not_version_1, "import:not_version_1:1:2"},
      {"[1,0,{}]", ImportProblem::no_folders, "import:no_folders:1:8"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":-1}]]", ImportProblem::negative_number,
       "import:negative_number:1:24:asize"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"dsize\":1.5}]]", ImportProblem::not_whole_number,
       "import:not_whole_number:1:24:dsize"},
      {"[1,0,{},[{\"name\":\"/\tr\"}]]", ImportProblem::control_character, "import:control_character:1:20"},
      {deep, ImportProblem::nested_too_deep, "import:nested_too_deep:1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ImportOptions options;
    options.max_depth = 10;
    const ImportOutcome r = import_ncdu_text(c.input, options);
    ASSERT_FALSE(r.tree);
    EXPECT_EQ(r.failure.problem, c.problem);
    const std::string code = import_bridge_error(r);
    EXPECT_EQ(code.substr(0, c.code.size()), c.code);
    if (c.problem != ImportProblem::nested_too_deep) {
      EXPECT_EQ(code, c.code);
    }
  }
  // A failure about the whole file has no place; the bridge's own texts stay.
  ImportOutcome none;
  none.failure.problem = ImportProblem::not_a_file;
  EXPECT_EQ(import_bridge_error(none), "import:not_a_file:0:0");
  none.failure.problem = ImportProblem::too_large;
  none.failure.limit = 5000000;
  EXPECT_EQ(import_bridge_error(none), "import:too_large:0:0:5000000");
  none.failure.problem = ImportProblem::not_found;
  none.error = "niet gevonden";
  EXPECT_EQ(import_bridge_error(none), "niet gevonden");
  // The terminal keeps its English text.
  const ImportOutcome cut = import_ncdu_text("{\"a\":1}");
  EXPECT_EQ(import_error_text(cut.failure, TextLanguage::english), "line 1, column 1: expected a number or a folder");
}

TEST(NcduFormat, BadInputFailsWithItsPlace) {
  const std::string deep = "[1,0,{},[{\"name\":\"/r\"}" + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += ",[{\"name\":\"d\"}";
    return s;
  }();
  struct Case {
    std::string input;
    std::string error;  // the start of the text
  };
  const Case cases[] = {
      {"", "regel 1, kolom 1: het bestand houdt te vroeg op"},
      {"[1,2,{},\n[{\"name\":\"/r\"},\n{\"name\":\"a\",\"asize\":1", "regel 3, kolom 21: het bestand houdt te vroeg op"},
      {"[1,2,{},\n[{\"name\":\"/r\"} {\"name\":\"a\"}]]", "regel 2, kolom 16: verwachtte ',' of ']'"},
      {"[1,2,{},[{\"name\" \"/r\"}]]", "regel 1, kolom 18: verwachtte ':'"},
      {"{\"a\":1}", "regel 1, kolom 1: verwachtte een getal of een map"},
      {"[2,0,{},[{\"name\":\"/r\"}]]", "regel 1, kolom 2: geen ncdu-export van versie 1"},
      {"[1,0,{}]", "regel 1, kolom 8: geen mappen in het bestand"},
      {"[1,0,{},[{\"name\":\"/r\"}],[{\"name\":\"/s\"}]]", "regel 1, kolom 25: verwachtte de metagegevens"},
      {"[1,0,{},[[{\"name\":\"/r\"}]]]", "regel 1, kolom 10: een map begint met een object"},
      {"[1,0,{},[]]", "regel 1, kolom 10: een map begint met een object"},
      {"[1,0,{},[{\"asize\":1}]]", "regel 1, kolom 10: een naam ontbreekt"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a/b\"}]]", "regel 1, kolom 24: ongeldige naam"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"..\"}]]", "regel 1, kolom 24: ongeldige naam"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"\"}]]", "regel 1, kolom 24: ongeldige naam"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\\u0000\"}]]", "regel 1, kolom 24: ongeldige naam"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":-1}]]", "regel 1, kolom 24: negatief getal bij \"asize\""},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"dsize\":1.5}]]", "regel 1, kolom 24: geen geheel getal bij \"dsize\""},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"dsize\":99999999999999999999999}]]",
       "regel 1, kolom 24: geen geheel getal bij \"dsize\""},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\"}]]\xff", "regel 1, kolom 38: tekst na het einde"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"\\udc80\"}]]", "regel 1, kolom 38: ongeldige escape: losse surrogaat"},
      {"[1,0,{},[{\"name\":\"/r\"},]]", "regel 1, kolom 24: verwachtte een waarde"},
      {"[1,0,{},[{\"name\":\"/r\",}]]", "regel 1, kolom 23: verwachtte een naam tussen aanhalingstekens"},
      {"[1,0,{},[{\"name\":\"/\tr\"}]]", "regel 1, kolom 20: ongeldig teken in een tekst"},
      {"[1,0,{},[{\"name\":\"/r\\q\"}]]", "regel 1, kolom 22: ongeldige escape"},
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\",\"x\":tru}]]", "regel 1, kolom 43: ongeldige waarde"},
      {deep + std::string(200, ']') + "]]", "regel 1, kolom "},  // deeper than the cap below
      {"[1,0,{},[{\"name\":\"/r\"},{\"name\":\"" + std::string(70000, 'n') + "\"}]]", "regel 1, kolom 24: naam te lang"},
      {"[1,0,{\"x\":\"" + std::string(3 << 20, 'm') + "\"}]", "regel 1, kolom 1310720: tekst te lang"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ImportOptions options;
    options.max_depth = 100;
    ImportOutcome r = import_ncdu_text(c.input, options);
    EXPECT_FALSE(r.tree);
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
  }
  ImportOptions few;
  few.max_entries = 3;
  ImportOutcome r = import_ncdu_text("[1,0,{},[{\"name\":\"/r\"},{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"c\"}]]", few);
  EXPECT_EQ(r.error, "regel 1, kolom 50: te veel mappen en bestanden");
  // The depth cap itself, named.
  ImportOptions shallow;
  shallow.max_depth = 100;
  r = import_ncdu_text(deep + std::string(200, ']') + "]]", shallow);
  EXPECT_NE(r.error.find("mappen te diep genest"), std::string::npos) << r.error;
}

TEST(NcduFormat, DeepNestingWithinTheCapReadsWithoutRecursion) {
  std::string text = "[1,0,{},[{\"name\":\"/r\"}";
  constexpr int kDepth = 50000;
  for (int i = 0; i < kDepth; ++i) text += ",[{\"name\":\"d\"},{\"name\":\"f\",\"asize\":1,\"dsize\":512}";
  text += std::string(kDepth + 1, ']') + "]";
  ImportOutcome r = import_ncdu_text(text);
  ASSERT_TRUE(r.tree) << r.error;
  EXPECT_EQ(r.tree->node(0).size, 512u * kDepth);
  EXPECT_EQ(r.dirs, kDepth + 1u);
  // Written back out without recursion too.
  EXPECT_EQ(export_text(*r.tree).size() > text.size() / 2, true);
  // Cut off halfway, it fails cleanly and frees what it had built.
  ImportOutcome cut = import_ncdu_text(std::string_view(text).substr(0, text.size() / 2));
  EXPECT_FALSE(cut.tree);
  EXPECT_NE(cut.error.find("het bestand houdt te vroeg op"), std::string::npos) << cut.error;
}

TEST(NcduFormat, FilesThatAreNotThereOrNotFiles) {
  TempDir dir;
  EXPECT_EQ(import_ncdu_file(native(dir.path / "missing.json")).error, "niet gevonden");
  EXPECT_EQ(import_ncdu_file(native(dir.path)).error, "geen bestand");
  write_file(dir.path / "half.json", 0);
  std::ofstream(dir.path / "half.json") << "[1,2,{},\n[{\"name\":\"/x\"},";
  EXPECT_EQ(import_ncdu_file(native(dir.path / "half.json")).error, "regel 2, kolom 15: het bestand houdt te vroeg op");
}

// --- Sizes past 2^64 ---------------------------------------------------------
// Sparse files let a scan's sizes add up past 2^64: every file's own size
// goes out as it is, and reading the export back gives the same tree with
// its totals at the ceiling, as the scan had them.

constexpr std::uint64_t kHugeFile = (std::uint64_t{1} << 63) - 1;

TEST(NcduFormat, SizesAddingUpPast64BitsReadBack) {
  Tree t =
      make_tree({"/huge", {{"a.img", kHugeFile}, {"b.img", kHugeFile}}, {{"d", {{"c.img", kHugeFile}, {"e", 1}}}}});
  ASSERT_EQ(t.node(0).size, UINT64_MAX);
  const std::string text = export_text(t);
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent ? "apparent" : "disk");
    ImportOptions options;
    options.apparent = apparent;
    ImportOutcome back = import_ncdu_text(text, options);
    ASSERT_TRUE(back.tree) << back.error;
    EXPECT_EQ(back.tree->node(0).size, UINT64_MAX);
    EXPECT_EQ(back.tree->files(0), 4u);
    EXPECT_EQ(describe(*back.tree), describe(t));
    EXPECT_EQ(export_text(*back.tree), text) << "written again, the same text";
  }

  // Another program's file: folders' own sizes and a file at the 64-bit limit.
  const std::string foreign =
      "[1,0,{},[{\"name\":\"/r\",\"dsize\":4096},{\"name\":\"a\",\"dsize\":18446744073709551615},"
      "[{\"name\":\"s\",\"dsize\":4096},{\"name\":\"b\",\"dsize\":1}]]]";
  ImportOutcome r = import_ncdu_text(foreign);
  ASSERT_TRUE(r.tree) << r.error;
  EXPECT_EQ(r.tree->node(0).size, UINT64_MAX);
  EXPECT_EQ(r.tree->totals(0)[static_cast<int>(Category::other)], UINT64_MAX);
  EXPECT_EQ(r.tree->node(r.tree->children(0)[1]).size, 4097u);
}

}  // namespace
}  // namespace tallyroot::testing
