// Bridge requests as both transports hand them to the commands: the
// envelope, batches of requests, and input nested too deeply to be handled
// recursively.

#include "host/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/args.hpp"
#include "app/command_surface.hpp"

using tallyroot::Reply;
using namespace tallyroot::host;

namespace {

// nested(3) gives `[[[]]]`. With `{"a":` as the opener the innermost value is missing, so the text
// is not valid JSON, but its depth can still be counted.
std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(Nesting, CountsArraysAndObjectsOutsideStrings) {
  // The limit is 64 levels, so the pairs of 64 and 65 test both sides of it. In the branch case
  // the outer array adds one level to branches of 32 and 63: the deepest is 64 and passes, though
  // the levels add up to 96.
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
  // Counts the calls that get through, to show that a refused request never reaches a command.
  Dispatch dispatch = [&](std::string_view, std::string_view) {
    ++reached;
    return Reply{true, "null"};
  };
  // Depth like this could exhaust the stack of a recursive parser, so the refusal has to come from
  // a check made before parsing.
  const std::string deep_args = R"({"command":"get_view","args":{"id":)" + nested(80000) + "}}";
  Reply r = dispatch_request(dispatch, deep_args);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, kTooDeep);
  EXPECT_EQ(dispatch_request(dispatch, nested(80000, "{\"a\":", "}")).text, kTooDeep);
  EXPECT_EQ(reached, 0);
  // The request object and the args object add two levels to these 60, which makes 62 and stays
  // within the limit.
  EXPECT_TRUE(dispatch_request(dispatch, R"({"command":"get_view","args":{"id":)" + nested(60) + "}}").ok);
  EXPECT_EQ(reached, 1);

  // The commands refuse such arguments themselves, whoever passes them on.
  tallyroot::CommandSurface surface(nullptr, {});
  for (const char* command : {"get_view", "trash_items", "get_children"}) {
    // Calls the surface directly, without dispatch_request, so the refusal must come from the
    // surface's own check.
    Reply deep = surface.call(command, R"({"ids":)" + nested(80000) + "}");
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.text.find("nested deeper than 64 levels"), std::string::npos) << command << ": " << deep.text;
  }
}

TEST(Batch, RunsEachRequestInOrderAndAnswersEachOnItsOwn) {
  std::vector<std::string> seen;
  Dispatch dispatch = [&](std::string_view command, std::string_view args) {
    // Records the command with its arguments as passed on. The length of `seen` also numbers the
    // answers, so `n` shows how many requests have run so far.
    seen.push_back(std::string(command) + " " + std::string(args));
    if (command == "fail") return Reply{false, "mislukt"};
    return Reply{true, "{\"n\":" + std::to_string(seen.size()) + "}"};
  };
  const std::string body =
      R"( [{"command":"a","args":{"x":1}}, {"command":"fail"}, 7, {"command":"b","args":[]}, {"command":"c"}])";
  // Five requests give five answers in the same order. The number 7 and the request whose args is
  // an array get an error without being run, and the ones after them still run. So `c` is the
  // third call, after `a` and `fail`, and answers with n = 3.
  EXPECT_EQ(dispatch_body(dispatch, body),
            R"([{"ok":true,"value":{"n":1}},{"ok":false,"error":"mislukt"},)"
            R"({"ok":false,"error":"ongeldig verzoek: geen JSON-object"},)"
            R"({"ok":false,"error":"ongeldig verzoek: args is geen object"},{"ok":true,"value":{"n":3}}])");
  // A request without args reaches the command with `{}`.
  EXPECT_EQ(seen, (std::vector<std::string>{R"(a {"x":1})", "fail {}", "c {}"}));

  // One request stays one answer.
  EXPECT_EQ(dispatch_body(dispatch, R"({"command":"a"})"), R"({"ok":true,"value":{"n":4}})");
}

TEST(Batch, TheQuestionsAskedWithAnOvertakenFilterAreNotRun) {
  std::vector<std::string> seen;
  Dispatch dispatch = [&](std::string_view command, std::string_view) {
    seen.emplace_back(command);
    // Both commands fail with the same text, so the cases below show that the command's name
    // matters as well as the error.
    if (command == "set_filter" || command == "open_scan") return Reply{false, std::string(tallyroot::kCancelledOpen)};
    if (command == "bad_filter") return Reply{false, "ongeldig patroon"};
    return Reply{true, "1"};
  };
  // The questions after a cancelled filter get this same answer, although they never ran; the
  // batch still has one answer per request.
  const std::string cancelled = R"({"ok":false,"error":"afgebroken"})";
  const std::string one = R"({"ok":true,"value":1})";
  const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> cases = {
      {R"([{"command":"get_a"},{"command":"set_filter"},{"command":"get_b"},{"command":"get_c"}])",
       "[" + one + "," + cancelled + "," + cancelled + "," + cancelled + "]", {"get_a", "set_filter"}},
      // Only a filter's questions go with it: a cancelled open, or a filter refused otherwise, stops nothing.
      {R"([{"command":"open_scan"},{"command":"get_b"}])", "[" + cancelled + "," + one + "]", {"open_scan", "get_b"}},
      {R"([{"command":"bad_filter"},{"command":"get_b"}])", R"([{"ok":false,"error":"ongeldig patroon"},)" + one + "]",
       {"bad_filter", "get_b"}},
  };
  for (const auto& [body, answer, ran] : cases) {
    seen.clear();
    EXPECT_EQ(dispatch_body(dispatch, body), answer) << body;
    EXPECT_EQ(seen, ran) << body;
  }
}

TEST(Batch, AWrongBatchReachesNoCommand) {
  int reached = 0;
  Dispatch dispatch = [&](std::string_view, std::string_view) {
    ++reached;
    return Reply{true, "null"};
  };
  std::string too_many = "[";
  // `<=` makes one request more than kMaxBatch, the smallest batch that is too large.
  for (size_t i = 0; i <= kMaxBatch; ++i) too_many += std::string(i ? "," : "") + R"({"command":"a"})";
  too_many += "]";
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "lege reeks"},
      {too_many, "meer dan 16 verzoeken"},
      {"[{\"command\":\"a\"}", "geen JSON-object"},
      {nested(66), "te diep genest"},  // a batch holding one request nested 65 deep
      {"[{\"command\":\"a\",\"args\":{\"id\":" + nested(63) + "}}]", "te diep genest"},
  };
  for (const auto& [body, text] : cases) {
    const std::string answer = dispatch_body(dispatch, body);
    // The answer starts with an error object and not with `[`: a batch refused as a whole gets one
    // answer, not one per request.
    EXPECT_EQ(answer.rfind(R"({"ok":false,"error":")", 0), 0u) << answer;
    EXPECT_NE(answer.find(text), std::string::npos) << answer;
  }
  EXPECT_EQ(reached, 0);
  // The deepest arguments a single request may carry pass in a batch too.
  EXPECT_EQ(dispatch_body(dispatch, "[{\"command\":\"a\",\"args\":{\"id\":" + nested(62) + "}}]"),
            R"([{"ok":true,"value":null}])");
}

}  // namespace
