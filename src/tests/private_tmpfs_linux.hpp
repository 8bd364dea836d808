#pragma once
// A private tmpfs for tests that need a small or full file system: mounted at
// a fresh folder, in a mount namespace of this process only. For code that
// runs in a death-test child as root; `fail` ends the child with its reason.

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <string>

namespace tallyroot::testing_support {

inline std::string private_tmpfs(const char* options, void (*fail)(const std::string&)) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("no private mount namespace");
  char tmpl[] = "/tmp/tallyroot-fs-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) fail("cannot make a folder for the tmpfs");
  const std::string root = made;
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, options) != 0) fail("cannot mount a tmpfs");
  return root;
}

}  // namespace tallyroot::testing_support
