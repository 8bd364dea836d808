// The page's content security policy against the inline scripts of the
// page's build output, hashed by the build machine's generator code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "host/assets.hpp"
#include "host/csp.hpp"
#include "host/assetgen/page_files.hpp"

namespace fs = std::filesystem;
using namespace tallyroot::host;

namespace {

std::string read(const fs::path& p) {
  // Binary mode matters: the hashes are taken over the exact bytes of each script.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(AssetTable, PolicyCarriesTheHashOfEveryInlineScript) {
  // `[\s\S]` also matches line breaks, which `.` does not, and the lazy `*?` stops at the first
  // closing tag, so two scripts are not taken as one. Group 1 holds the attributes, group 2 the
  // script text.
  const std::string html = read(fs::path(TALLYROOT_UI_DIST) / "index.html");
  // Found independently of the generator: <script …> without src, up to </script>.
  std::regex inline_script(R"(<script(\s[^>]*)?>([\s\S]*?)</script>)", std::regex::icase);
  std::vector<std::string> hashes;
  for (std::sregex_iterator it(html.begin(), html.end(), inline_script), end; it != end; ++it) {
    std::string attributes = (*it)[1];
    // Needs a space or the start before `src`, so an attribute such as `data-src=` does not make a
    // script count as external.
    if (std::regex_search(attributes, std::regex(R"((^|\s)src\s*=)", std::regex::icase))) continue;
    hashes.push_back(tallyroot::assetgen::csp_hash((*it)[2]));
  }
  // Without any hash the loop over them below would check nothing and still pass.
  ASSERT_FALSE(hashes.empty()) << "the page has its pre-paint script";
  ASSERT_EQ(index_inline_script_hashes().size(), hashes.size());

  for (BridgeMode mode : {BridgeMode::window, BridgeMode::serve}) {
    const std::string policy = content_security_policy(mode);
    // rfind from position 0 tests for a prefix. It ends at `connect-src` because the value after
    // that differs per mode, as checked at the end.
    EXPECT_EQ(policy.rfind("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                           "font-src 'self' data:; connect-src ",
                           0),
              0u)
        << policy;
    // The search starts at `script-src` because `style-src`, earlier in the policy, does carry
    // 'unsafe-inline'.
    EXPECT_EQ(policy.find("unsafe-inline'", policy.find("script-src")), std::string::npos) << policy;
    for (const auto& h : hashes) EXPECT_NE(policy.find("'" + h + "'"), std::string::npos) << policy;
    EXPECT_EQ(policy.back(), '\'');  // no trailing separator
  }
  EXPECT_NE(content_security_policy(BridgeMode::window).find("connect-src 'none';"), std::string::npos);
  EXPECT_NE(content_security_policy(BridgeMode::serve).find("connect-src 'self';"), std::string::npos);
}
