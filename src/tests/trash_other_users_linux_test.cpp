// The trash against another local user who shares a file system with the
// one who trashes: two throwaway accounts, a private sticky tmpfs like /tmp,
// and the real commands run as each of them (trash_race_helper_linux.cpp).

#include <gtest/gtest.h>

#include <pwd.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"

extern char** environ;

namespace tallyroot {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

bool have(const char* program) { return system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0; }

// A local account that exists for one test only.
class ThrowawayUser {
 public:
  explicit ThrowawayUser(const std::string& role)
      : name_("trt" + role + std::to_string(getpid())) {
    if (system(("useradd -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1").c_str()) != 0) return;
    if (const passwd* pw = getpwnam(name_.c_str())) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    }
  }
  ~ThrowawayUser() {
    if (uid_ != 0) system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  bool made() const { return uid_ != 0; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Starts the helper as `user`; answers its process id, or -1.
pid_t start_as(const ThrowawayUser& user, std::vector<std::string> args) {
  args.insert(args.begin(), {"runuser", "-u", user.name(), "--", TALLYROOT_TRASH_RACE_HELPER});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, "runuser", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string item_bytes(int i) {
  return "item " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
}

std::string item_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "item-%04d", i);
  return name;
}

void chown_to(const std::string& path, const ThrowawayUser& user) {
  if (lchown(path.c_str(), user.uid(), user.gid()) != 0) {
    std::perror(path.c_str());
    std::_Exit(3);
  }
}

constexpr int kItems = 2000;

// Runs in a child process of its own, inside a private mount namespace, and
// answers through its exit code; what went wrong is on stderr.
[[noreturn]] void race_on_a_sticky_file_system(const ThrowawayUser& victim, const ThrowawayUser& other) {
  const auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(1);
  };
  // A file system shared by every user, as /tmp is: root's, mode 1777.
  const std::string root = private_tmpfs("size=64m,mode=1777", fail);
  const std::string mine = root + "/mine", trash = root + "/.Trash";
  char home_pattern[] = "/tmp/tallyroot-victim-XXXXXX";
  if (!mkdtemp(home_pattern)) fail("cannot make the victim's data folder");
  const std::string data_home = home_pattern;
  chown_to(data_home, victim);

  mkdir(mine.c_str(), 0700);
  chown_to(mine, victim);
  for (int i = 0; i < kItems; ++i) {
    const std::string path = mine + "/" + item_name(i);
    write_file(path, item_bytes(i));
    chown_to(path, victim);
  }
  // The other user's shared trash folder, with a bin of her own in it that
  // anybody can write into.
  mkdir(trash.c_str(), 0);
  chmod(trash.c_str(), 01777);
  chown_to(trash, other);
  for (const char* sub : {"/fake", "/fake/files", "/fake/info"}) {
    mkdir((trash + sub).c_str(), 0);
    chmod((trash + sub).c_str(), 0777);
    chown_to(trash + sub, other);
  }

  const std::string stop = root + "/stop";
  const pid_t swapper = start_as(other, {"swap", trash, std::to_string(victim.uid()), "fake", stop});
  const int moved = wait_for(start_as(victim, {"trash", mine, data_home}));
  write_file(stop, "");
  const int swapped = wait_for(swapper);
  if (swapped != 0) fail("the swapper failed: " + std::to_string(swapped));

  // Where every item went: into a files/ folder of a bin of the victim's own,
  // with its record beside it, its bytes as they were; the one the undo took
  // back in its folder.
  std::set<std::string> found;
  int elsewhere = 0, without_record = 0, altered = 0, back = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path file = it->path();
    if (!it->is_regular_file() || file.filename().string().rfind("item-", 0) != 0) continue;
    if (file.parent_path().filename() == "info") continue;  // records, checked with their items
    const std::string name = file.filename().string();
    found.insert(name);
    const int i = std::stoi(name.substr(5));
    if (read_file(file.string()) != item_bytes(i)) ++altered;
    if (file.parent_path() == mine) {
      ++back;
      continue;
    }
    const fs::path bin = file.parent_path().parent_path();
    struct stat st {};
    if (file.parent_path().filename() != "files" || lstat(bin.c_str(), &st) != 0 || st.st_uid != victim.uid()) {
      ++elsewhere;
      std::fprintf(stderr, "%s went to %s\n", name.c_str(), bin.c_str());
    }
    if (!exists((bin / "info" / (name + ".trashinfo")).string())) ++without_record;
  }
  fs::remove_all(data_home);
  umount2(root.c_str(), MNT_DETACH);
  rmdir(root.c_str());
  const std::string figures = std::to_string(elsewhere) + " in another user's folder, " + std::to_string(back) +
                              " back in place, " + std::to_string(kItems - static_cast<int>(found.size())) + " missing, " +
                              std::to_string(altered) + " altered, " + std::to_string(without_record) +
                              " without their record";
  // Only the item of the last move is back in its folder.
  if (moved != 0 || back != 1 || elsewhere || without_record || altered || found.size() != kItems) {
    fail("the victim's calls answered " + std::to_string(moved) + "; " + figures);
  }
  std::fprintf(stderr, "%s\n", figures.c_str());
  std::_Exit(0);
}

TEST(TrashOtherUsers, ASwapInAnotherUsersSharedTrashNeverCatchesAnItem) {
  if (geteuid() != 0) GTEST_SKIP() << "making local users and mounting need root";
  if (!have("useradd") || !have("userdel") || !have("runuser")) GTEST_SKIP() << "useradd, userdel or runuser is missing";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  const ThrowawayUser victim("v"), other("o");
  ASSERT_TRUE(victim.made() && other.made()) << "useradd failed";

  // A plain child rather than a death test: the users are made once, here,
  // and taken away again by this process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) race_on_a_sticky_file_system(victim, other);
  EXPECT_EQ(wait_for(child), 0) << "see the reason above";
}

}  // namespace
}  // namespace tallyroot
