/*
 * Checks which Linux paths count as protected, and the path helpers beside those rules. A table of
 * literal paths goes through the rules with a home and a trash given by hand, so its answers do
 * not depend on who runs it. The next tests ask is_protected_place about real folders, a changed
 * HOME and real mount points.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/paths_linux.hpp"
#include "platform/linux/protected_places_linux.hpp"
#include "app/protected_places.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using linux_platform::PersonalPlaces;

TEST(ProtectedPlaces, Rules) {
  const PersonalPlaces places{{"/home/ann"}, {"/home/ann/.local/share/Trash"}};
  struct Case {
    const char* path;
    bool is_protected;
  };
  // A few places protect everything under them, as the row for /var/lib/dpkg/status shows, while
  // /var, /opt and a home folder are themselves protected but leave the rows below them free.
  const Case cases[] = {
      {"/", true},
      {"/usr", true},
      {"/usr/lib/x86_64-linux-gnu", true},
      {"/etc/passwd", true},
      {"/boot/vmlinuz", true},
      {"/usrlocal", false},  // only a prefix of /usr, not inside it
      {"/var", true},
      {"/var/cache/apt", false},
      {"/tmp", true},
      {"/tmp/build", false},
      {"/opt", true},
      {"/opt/someapp", false},
      {"/home", true},
      {"/home/ann", true},
      {"/home/ann/Videos", false},
      {"/home/bob", true},  // every user's home, not only the current one
      {"/home/bob/Downloads", false},
      {"/var/lib", true},
      {"/var/lib/dpkg/status", true},
      {"/var/library", false},
      {"/var/log", true},
      {"/var/log/old.log", false},
      {"/root", true},
      {"/root/notes.txt", false},
      {"/home/ann/.local/share/Trash", true},
      {"/home/ann/.local/share/Trash/files/old.iso", true},
      {"/home/ann/.local/share", false},
      {"/media/usb/.Trash-1000", true},
      {"/media/usb/.Trash/1000/files/x", true},
      {"/media/usb/.Trashy", false},
      {"/media/usb/.Trash-", false},
      {"/USR", false},  // case matters on Linux
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linux_platform::protected_by_rules(c.path, places), c.is_protected) << c.path;
  }
}

TEST(ProtectedPlaces, NormalisesAndReadsTheEnvironmentAtEveryCall) {
  testing_support::TempDir dir;
  // Copied into a string, because the setenv calls below may invalidate the pointer getenv
  // returned.
  const std::string old_home = std::getenv("HOME");
  std::filesystem::create_directories(dir / "u/docs");

  // The trailing slash is deliberate: HOME needs normalising as much as the path asked about.
  setenv("HOME", (dir.path() + "/u/").c_str(), 1);
  EXPECT_TRUE(is_protected_place(dir / "u"));
  EXPECT_TRUE(is_protected_place(dir / "u//"));
  EXPECT_FALSE(is_protected_place(dir / "u/docs"));

  // Moving HOME one level down has to swap both answers; a home remembered from the calls above
  // would fail here.
  setenv("HOME", (dir.path() + "/u/docs").c_str(), 1);
  EXPECT_FALSE(is_protected_place(dir / "u"));
  EXPECT_TRUE(is_protected_place(dir / "u/docs"));

  // The home trash follows XDG_DATA_HOME.
  EXPECT_TRUE(is_protected_place(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/a"));
  setenv("HOME", old_home.c_str(), 1);
}

TEST(ProtectedPlaces, MountPointsAreProtected) {
  // /proc and /dev/shm are separate file systems on every Linux system we run on.
  EXPECT_TRUE(is_protected_place("/proc"));
  struct stat shm {}, dev {};
  // Differing device numbers show that /dev/shm is mounted separately, without which there is
  // nothing to expect.
  if (lstat("/dev/shm", &shm) == 0 && lstat("/dev", &dev) == 0 && shm.st_dev != dev.st_dev) {
    EXPECT_TRUE(is_protected_place("/dev/shm"));
  }
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "plain");
  EXPECT_FALSE(is_protected_place(dir / "plain"));
}

TEST(Paths, NormaliseAndResolve) {
  using namespace linux_platform;
  EXPECT_EQ(normalize_path("//a///b//"), "/a/b");
  EXPECT_EQ(normalize_path("/"), "/");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(parent_path("/a/b"), "/a");
  // The root has no parent, so a walk upwards ends here.
  EXPECT_EQ(parent_path("/"), std::nullopt);
  EXPECT_TRUE(is_within("/a/b", "/a"));
  // Whole components are compared: "/ab" begins with the text "/a" but is not inside it.
  EXPECT_FALSE(is_within("/ab", "/a"));

  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "real/inner");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // The folder is resolved, the item itself is not followed.
  EXPECT_EQ(resolve_item_path(dir / "link/inner"), *real_path(dir / "real") + "/inner");
  // The temporary folder goes through real_path too, since its own path may contain a link.
  EXPECT_EQ(resolve_item_path(dir / "link"), *real_path(dir.path()) + "/link");
}

}  // namespace
}  // namespace tallyroot
