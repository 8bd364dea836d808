// Bridge requests as both transports hand them to the commands: the
// envelope, and input nested too deeply to be handled recursively.

#include "host/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "args.hpp"
#include "command_surface.hpp"

using tallyroot::Reply;
using namespace tallyroot::host;

namespace {

std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(Nesting, CountsArraysAndObjectsOutsideStrings) {
  const std::pair<std::string, bool> cases[] = {
      {nested(64), true},
      {nested(65), false},
      {nested(64, "{\"a\":", "}"), true},
      {nested(65, "{\"a\":", "}"), false},
      {nested(1).insert(1, nested(32) + "," + nested(63)), true},   // depth is per branch, not a sum
      {"\"" + std::string(1000, '[') + "\"", true},        // inside a string
      {"[\"\\\"" + std::string(100, '{') + "\"]", true},   // an escaped quote does not end the string
      {"[\"\\\\\"" + std::string(100, '[') + "]", false},  // an escaped backslash does
      {std::string(100, ']') + nested(10), true},          // stray closers do not go below zero
      {"", true},
  };
  for (const auto& [text, within] : cases) EXPECT_EQ(tallyroot::nesting_within(text), within) << text.substr(0, 80);
}

TEST(Nesting, DeepRequestsAndArgumentsAreRefusedBeforeParsing) {
  int reached = 0;
  Dispatch dispatch = [&](std::string_view, std::string_view) {
    ++reached;
    return Reply{true, "null"};
  };
  const std::string deep_args = R"({"command":"get_view","args":{"id":)" + nested(80000) + "}}";
  Reply r = dispatch_request(dispatch, deep_args);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, kTooDeep);
  EXPECT_EQ(dispatch_request(dispatch, nested(80000, "{\"a\":", "}")).text, kTooDeep);
  EXPECT_EQ(reached, 0);
  EXPECT_TRUE(dispatch_request(dispatch, R"({"command":"get_view","args":{"id":)" + nested(60) + "}}").ok);
  EXPECT_EQ(reached, 1);

  // The commands refuse such arguments themselves, whoever passes them on.
  tallyroot::CommandSurface surface(nullptr, {});
  for (const char* command : {"get_view", "trash_items", "get_children"}) {
    Reply deep = surface.call(command, R"({"ids":)" + nested(80000) + "}");
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.text.find("nested deeper than 64 levels"), std::string::npos) << command << ": " << deep.text;
  }
}

}  // namespace
