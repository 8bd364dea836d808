// What the asset generator reads out of the page's build.

#include <gtest/gtest.h>

#include "host/assetgen/page_files.hpp"

using namespace tallyroot::assetgen;

// The loop below compares the bodies in page order and byte for byte, so whitespace inside a
// script has to survive unchanged.
TEST(PageFiles, FindsExactlyTheInlineScripts) {
  struct Case {
    const char* html;
    std::vector<std::string> bodies;
  };
  // A src attribute excludes a script whatever its quoting, spacing or line breaks, but data-src
  // does not count as one, so d() is still inline. An empty script gives an empty string instead
  // of being skipped: the last row yields two bodies.
  const Case cases[] = {
      {"<head><script>\n  a();\n</script></head>", {"\n  a();\n"}},
      {"<SCRIPT>b()</Script>", {"b()"}},
      {"<script type=\"module\">c()</script><script src=\"./x.js\"></script>", {"c()"}},
      {"<script type=module crossorigin src=./assets/i.js></script>", {}},
      {"<script async\n  src = 'y.js'></script>", {}},
      {"<script data-src=\"z\">d()</script>", {"d()"}},
      {"<scripts>no</scripts><noscript>no</noscript>", {}},
      {"<script></script><script> </script>", {"", " "}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.bodies) << c.html;
  // A script without its closing tag is an error, not an empty list.
  EXPECT_THROW(inline_scripts("<script>never closed"), std::runtime_error);
}

TEST(PageFiles, HashesAsAPolicyWantsThem) {
  // echo -n 'alert(1)' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(csp_hash("alert(1)"), "sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=");
  EXPECT_EQ(csp_hash(""), "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(PageFiles, KnowsTheTypesOfThePagesFiles) {
  // The last extension decides, so .js.map is JSON and not JavaScript. Case is ignored, as .WOFF2
  // shows.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-C1p9T07Q.js", "text/javascript; charset=utf-8"},
      {"/assets/index-C1p9T07Q.js.map", "application/json"},
      {"/assets/index-Df9GIdFr.css", "text/css; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/assets/font.WOFF2", "font/woff2"},
      {"/assets/font.woff", "font/woff"},
  };
  // A path without a type becomes "none", so it fails as a mismatch.
  for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path).value_or("none"), type) << path;
  EXPECT_FALSE(content_type_for("/README"));
  EXPECT_FALSE(content_type_for("/x.exe"));
}
