#pragma once
// The commands over real files in a temporary folder, for the suites that
// change the disk through them: big.bin, docs/a.txt, docs/b.txt,
// docs/inner/c.txt and keep/k.txt, of distinct sizes so that the order of
// siblings is fixed. HOME is a folder below it while a test runs, and the
// private trash (environment_test.cpp) is emptied after each test.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands.hpp"
#include "tests/test_support.hpp"

namespace tallyroot::testing_support {

class CommandsOnDisk : public ::testing::Test {
 protected:
  // `home` names HOME's folder below the temporary one.
  explicit CommandsOnDisk(std::string home) : home_(std::move(home)) {}

  void SetUp() override;
  void TearDown() override;

  Reply call(std::string_view command, std::string_view args = "{}") { return commands.call(command, args); }

  // The id of the node at `relative` below the scan root, or kNoNode.
  NodeId id_of(const std::string& relative);

  // The private trash of the user running the tests.
  static std::string home_trash();

  // Every file below the scan root with its bytes, links and folders named.
  std::map<std::string, std::string> disk() const;

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
  TempDir dir;

 private:
  std::string home_;
  std::string old_home_;
};

}  // namespace tallyroot::testing_support
