/*
 * Checks protected places on Windows against environment variables the tests set themselves, so
 * the answers do not depend on where this machine keeps its folders. Each of those tests owns an
 * Environment, whose destructor restores the variables when the test ends. The last test works on
 * real files and looks at the form of the path that resolve_trash_path returns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/protected_places.hpp"
#include "app/recycle_bin.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

// Sets the environment variables the protected places come from, and puts
// back what was there before.
class Environment {
 public:
  void set(const wchar_t* name, const wchar_t* value) {
    wchar_t old[4096];
    const DWORD n = GetEnvironmentVariableW(name, old, 4096);
    // A variable without a value is kept as nullopt, which tells the destructor to delete it
    // again.
    saved_.push_back({name, n ? std::optional<std::wstring>(std::wstring(old, n)) : std::nullopt});
    SetEnvironmentVariableW(name, value);
  }
  ~Environment() {
    // Backwards, because one name can be set twice. After USERPROFILE went to ann and then bob,
    // the list holds the original and ann; undoing ann first leaves the original in place, while
    // the other order would leave ann.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      // A null value removes the variable.
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

TEST(ProtectedPlacesWindows, FollowTheSystemsFoldersAndRoots) {
  Environment env;
  env.set(L"SystemRoot", L"C:\\Windows");
  // The same folder as SystemRoot in other letters and with a closing backslash, so values need
  // the same normalising as paths.
  env.set(L"windir", L"C:\\WINDOWS\\");
  env.set(L"ProgramFiles", L"C:\\Program Files");
  env.set(L"ProgramFiles(x86)", L"C:\\Program Files (x86)");
  // Removed even where the machine has it; the C:\ProgramData row depends on that.
  env.set(L"ProgramData", nullptr);
  // The profile begins with a capital U+00C4, while its row below spells the small letter in
  // UTF-8. They match only if case folding reaches beyond ASCII.
  env.set(L"USERPROFILE", L"C:\\Users\\\u00C4nn");
  struct Case {
    const char* path;
    bool is_protected;
  } cases[] = {
      {"C:\\Windows", true},
      {"C:\\Windows\\", true},
      {"C:\\Windows\\Temp", true},
      {"C:\\Windows\\System32\\drivers", true},
      {"c:\\WINDOWS\\temp", true},
      {"C:/Windows/Temp", true},
      {"C:\\WindowsApps", false},  // shares only the beginning of the name
      {"C:\\Program Files", true},
      {"C:\\Program Files\\SomeApp", false},
      {"C:\\Program Files (x86)", true},
      {"C:\\ProgramData", false},  // its variable is not set
      {"C:\\Users\\\xC3\xA4nn", true},  // the profile, with full Unicode lower-casing
      {"C:\\Users\\\xC3\x84nn\\Documents", false},
      {"C:\\Users\\bob", false},  // another user's profile: the page refuses it
      {"C:\\", true},
      {"C:", true},
      {"D:\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"\\\\server\\share\\folder", false},
      {"C:\\$Recycle.Bin", true},
      {"D:\\$RECYCLE.BIN\\S-1-5-21\\$R1234.txt", true},
      {"D:\\Data\\report.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_protected_place(c.path), c.is_protected) << c.path;
}

TEST(ProtectedPlacesWindows, AreReadAtEveryCall) {
  Environment env;
  env.set(L"USERPROFILE", L"D:\\Profiles\\ann");
  EXPECT_TRUE(is_protected_place("D:\\Profiles\\ann"));
  // The earlier answer for ann has to turn around at once, so nothing may be cached between calls.
  env.set(L"USERPROFILE", L"D:\\Profiles\\bob");
  EXPECT_FALSE(is_protected_place("D:\\Profiles\\ann"));
  EXPECT_TRUE(is_protected_place("d:\\profiles\\BOB\\"));
}

TEST(ProtectedPlacesWindows, TrashPathIsTheParentsCanonicalPathAndTheItemsName) {
  testing_support::TempDir dir;
  testing_support::write_file(dir / "sub\\Item.txt", "x");
  const std::string resolved = resolve_trash_path(dir.path() + "\\sub\\.\\Item.txt");
  // The extended-length prefix must not show in the result.
  EXPECT_EQ(resolved.rfind("\\\\?\\", 0), std::string::npos) << resolved;
  EXPECT_TRUE(resolved.ends_with("\\sub\\Item.txt")) << resolved;
  EXPECT_TRUE(testing_support::exists(resolved)) << resolved;
  // A folder that cannot be opened leaves the path as it is.
  EXPECT_EQ(resolve_trash_path(dir.path() + "\\gone\\x.txt"), dir.path() + "\\gone\\x.txt");
  // A drive root has no item name to split off and comes back unchanged.
  EXPECT_EQ(resolve_trash_path("C:\\"), "C:\\");
}

}  // namespace
}  // namespace tallyroot
