// Points HOME and XDG_DATA_HOME at a temporary folder before any test runs, so
// that no test can ever reach the real home trash.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct PrivateHome {
  std::string root;
  PrivateHome() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tallyroot-home-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = pattern;
    std::filesystem::create_directories(root + "/data");
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  ~PrivateHome() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

const PrivateHome private_home;

}  // namespace
