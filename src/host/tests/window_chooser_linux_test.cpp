// The texts the page gives the window's chooser, as the chooser shows them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "host/window_parts_linux.hpp"

namespace {

using nlohmann::json;
using namespace tallyroot::host::window_parts;

TEST(ChooserTexts, AreOneLineOfValidBoundedUtf8OrNothing) {
  // The two-byte letter starts at byte kMaxChooserText - 1 and would end one byte past the bound.
  // The cut has to drop it whole, which leaves a text one byte shorter than the bound.
  const std::string long_text = std::string(kMaxChooserText - 1, 'a') + "\xc3\xa9" + std::string(500, 'b');
  struct Case {
    const char* what;
    json texts;
    std::optional<std::string> shown;
  };
  // The literal with \x7f is split because the c after it would otherwise be read as another hex
  // digit. Unfit values give nullopt, not an empty string.
  const Case cases[] = {
      {"plain", {{"title", "Map kiezen"}}, "Map kiezen"},
      {"trimmed", {{"title", "  Map kiezen \t"}}, "Map kiezen"},
      {"line breaks and controls become spaces", {{"title", "a\nb\x7f" "c"}}, "a b c"},
      {"bytes that are not UTF-8 replaced", {{"title", std::string("caf\xe9")}}, "caf\xef\xbf\xbd"},
      // cut before the two-byte letter that would end past the bound
      {"bounded at a letter's edge", {{"title", long_text}}, std::string(kMaxChooserText - 1, 'a')},
      {"blank", {{"title", " \n "}}, std::nullopt},
      {"not a string", {{"title", 7}}, std::nullopt},
      {"absent", {{"accept", "Kiezen"}}, std::nullopt},
      {"no object", json::array({"title"}), std::nullopt},
      {"nothing", json(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooser_text(c.texts, "title"), c.shown) << c.what;
  }
  // 50 << 20 is 52,428,800 one-byte letters, so here the cut falls exactly on the bound.
  const json huge = {{"title", std::string(50 << 20, 'x')}};
  EXPECT_EQ(chooser_text(huge, "title")->size(), kMaxChooserText);
}

// GTK reads an underscore in a button label as the mark before its mnemonic letter and a double
// one as a plain underscore, hence save_as becomes _save__as. An empty text gives nothing, not a
// lone underscore.
TEST(ChooserTexts, ButtonsHaveTheFirstLetterAsMnemonicAndKeepTheirUnderscores) {
  EXPECT_EQ(chooser_button({{"accept", "Opslaan"}}, "accept"), "_Opslaan");
  EXPECT_EQ(chooser_button({{"accept", "save_as"}}, "accept"), "_save__as");
  EXPECT_EQ(chooser_button({{"accept", ""}}, "accept"), std::nullopt);
}

}  // namespace
