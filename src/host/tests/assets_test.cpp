// The built-in asset table against the page's build output on disk.

#include "host/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace tallyroot::host;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps each file's path as the table writes it to its place on disk: `index.html` in the build
// folder gets the key `/index.html`. generic_string gives forward slashes on Windows too.
std::map<std::string, fs::path> built_files() {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(TALLYROOT_UI_DIST))
    if (e.is_regular_file()) {
      std::string key = "/";
      key += fs::relative(e.path(), TALLYROOT_UI_DIST).generic_string();
      files[key] = e.path();
    }
  return files;
}

}  // namespace

TEST(AssetTable, HoldsEveryBuiltFileByteForByteWithItsType) {
  auto files = built_files();
  ASSERT_FALSE(files.empty());
  std::set<std::string> seen;
  for (const Asset& a : embedded_assets()) {
    // Checked before `files[...]` below, which would add an empty entry for an unknown path and so
    // change the count compared at the end.
    ASSERT_TRUE(files.count(std::string(a.path))) << "not in the build: " << a.path;
    EXPECT_EQ(decompress(a), read(files[std::string(a.path)])) << a.path;
    // Brotli can make a small or already compressed file slightly larger, so up to 63 bytes of
    // growth pass.
    EXPECT_LT(a.brotli_size, a.size + 64) << a.path;
    seen.insert(std::string(a.path));
    const std::string ext = fs::path(std::string(a.path)).extension().string();
    static const std::map<std::string, std::string> expected = {{".html", "text/html; charset=utf-8"},
                                                                {".js", "text/javascript; charset=utf-8"},
                                                                {".css", "text/css; charset=utf-8"},
                                                                {".map", "application/json"},
                                                                {".svg", "image/svg+xml"},
                                                                {".woff2", "font/woff2"},
                                                                {".woff", "font/woff"}};
    // A file with another extension is compared by content only.
    if (expected.count(ext)) {
      EXPECT_EQ(a.content_type, expected.at(ext)) << a.path;
    }
  }
  // Each path in `seen` is known to be in the build, so equal counts mean that no built file is
  // missing from the table. A set keeps a path listed twice from hiding a missing one.
  EXPECT_EQ(seen.size(), files.size());
  ASSERT_NE(find_asset("/"), nullptr);
  EXPECT_EQ(find_asset("/")->path, "/index.html");
  EXPECT_EQ(find_asset("/nope.js"), nullptr);
  // The path is looked up as it stands; `..` is not resolved to the existing `/index.html`.
  EXPECT_EQ(find_asset("/../index.html"), nullptr);
}
