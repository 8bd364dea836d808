// The scanner on Windows: long paths, names that are not valid UTF-16,
// reparse points, file times and sizes from the listing.

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "wide_windows.hpp"
#include "path_join.hpp"
#include "queries.hpp"
#include "scan_fixture.hpp"
#include "scanner.hpp"
#include "utf8.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;
using windows_platform::long_path;
using windows_platform::narrow;

namespace {

// The folder's long form, for the system calls that make the test's trees.
std::wstring wide(const fs::path& p) { return long_path(native(p)); }

// A failed ASSERT returns only from this helper, not from the test that called it, and needs a
// void function to do so.
void make_dir(const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError(); }

// CREATE_NEW fails if the name is already there, so a test cannot quietly reuse an earlier file.
// With `written` null the file keeps the time the system gave it.
void make_file(const std::wstring& path, std::size_t bytes, const FILETIME* written = nullptr) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  const std::string data(bytes, 'x');
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
  if (written) {
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, written));
  }
  CloseHandle(h);
}

// Shows that a path, usually one from node_path(), names something real.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file.
bool opens(const std::string& path) {
  HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Searches in id order and returns the first match, or kNoNode. Names may repeat in a tree, as
// f.bin does at every level of the deep chain, so callers look up names that occur once.
NodeId find_name(const Tree& t, std::string_view name) {
  for (NodeId id = 0; id < t.size(); ++id)
    if (t.name(id) == name) return id;
  return kNoNode;
}

FILETIME file_time(std::int64_t unix_seconds) {
  // A FILETIME counts 100-nanosecond ticks from 1601, so Unix seconds are scaled by ten million
  // and shifted by the ticks between 1601 and 1970. Second 0 gives the constant itself; 400 days
  // before 1970 gives 116099136000000000, still positive, so the cast to unsigned keeps its value.
  const auto ticks = static_cast<std::uint64_t>(unix_seconds * 10000000 + 116444736000000000LL);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Some systems report a link as made that is not there: only one that lists
// as a reparse point counts.
bool is_reparse_point(const std::wstring& path) {
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a reparse point.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction at `link` to the folder `target` (an absolute Windows path).
bool make_junction(const std::wstring& link, const std::wstring& target) {
  // A junction is an empty folder that carries reparse data, so the folder has to exist before the
  // data can be set on it.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The system resolves the substitute name, which needs this prefix of the NT namespace; the
  // print name is the plain path, meant for display.
  const std::wstring substitute = L"\\??\\" + target;
  const std::size_t sub_bytes = substitute.size() * sizeof(wchar_t), print_bytes = target.size() * sizeof(wchar_t);
  // REPARSE_DATA_BUFFER with MountPointReparseBuffer: tag, length, reserved,
  // then four offsets and lengths and the two names, each terminated.
  std::vector<char> buffer(8 + 8 + sub_bytes + 2 + print_bytes + 2, 0);
  // Stores a 16-bit field at a byte offset; larger values would be cut, so the names must stay
  // well below 64 KB.
  const auto put16 = [&](std::size_t at, std::size_t v) {
    const auto x = static_cast<std::uint16_t>(v);
    std::memcpy(buffer.data() + at, &x, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  // The data length leaves out the 8-byte header, and name offsets count from byte 16, where the
  // names start. Name lengths exclude the terminators, but the second offset steps over the first
  // one. For a 4-character target the names take 16 and 8 bytes: the buffer has 44 bytes, the data
  // length is 36 and the print name's offset is 18. The terminators are zeros left from filling
  // the buffer.
  put16(4, buffer.size() - 8);
  put16(8, 0);
  put16(10, sub_bytes);
  put16(12, sub_bytes + 2);
  put16(14, print_bytes);
  std::memcpy(buffer.data() + 16, substitute.data(), sub_bytes);
  std::memcpy(buffer.data() + 16 + sub_bytes + 2, target.data(), print_bytes);
  DWORD got = 0;
  const bool ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  nullptr, 0, &got, nullptr);
  CloseHandle(h);
  // The folder is removed again on failure; left behind, it would be an ordinary empty folder,
  // which the scan would count as one more.
  if (!ok || !is_reparse_point(link)) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  return true;
}

bool make_symlink(const std::wstring& link, const std::wstring& target, bool folder) {
  // The folder flag must match the kind of target. The other flag lets accounts without the
  // symlink privilege make links where developer mode is on.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && is_reparse_point(link);
}

}  // namespace

TEST(ScannerWindows, PathsBeyondMaxPath) {
  // 40 levels of 20-character names: the deepest path is past 800
  // characters. Each level holds one file whose size is its level.
  TempDir tmp;
  const std::string name = "twenty-characters-nm";
  std::wstring at = wide(tmp.path);
  std::string expected = native(tmp.path);
  for (int level = 1; level <= 40; ++level) {
    at += L"\\" + std::wstring(name.begin(), name.end());
    make_dir(at);
    make_file(at + L"\\f" + std::to_wstring(level) + L".txt", static_cast<std::size_t>(level));
    join_path(expected, name);
  }
  // Each level adds a backslash and 20 characters, so 40 levels add 840, past 3 * 260 = 780 even
  // without the root.
  ASSERT_GT(at.size(), std::size_t{MAX_PATH} * 3);
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(s.dirs, 41u);
  EXPECT_EQ(s.files, 40u);
  // The file sizes 1 to 40 add up to 820; the folders add nothing of their own here.
  EXPECT_EQ(s.bytes, 40u * 41u / 2);
  EXPECT_EQ(s.denied, 0u);
  const NodeId bottom = find_name(*out.tree, "f40.txt");
  ASSERT_NE(bottom, kNoNode);
  EXPECT_EQ(out.tree->node(bottom).size, 40u);
  const std::string path = *node_path(*out.tree, bottom);
  EXPECT_EQ(path, expected + "\\f40.txt");
  EXPECT_TRUE(opens(path));
  // The tree is a single chain, so the last folder the walk enters is the deepest one, and
  // current() still names it after the scan.
  EXPECT_EQ(s.current(), expected);
}

TEST(ScannerWindows, DeepChainsWithSideFolders) {
  // Past the depth where folders are opened one from another (Wine makes
  // deeper trees slowly): a side folder with a file at every level beside the
  // way down, and a file at the bottom.
  constexpr int kLevels = 700;
  TempDir tmp;
  std::wstring at = wide(tmp.path);
  for (int level = 0; level < kLevels; ++level) {
    make_dir(at + L"\\side");
    make_file(at + L"\\side\\f.bin", 3);
    at += L"\\d";
    make_dir(at);
  }
  make_file(at + L"\\bottom.mp4", 5);
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  EXPECT_EQ(s.denied, 0u);
  // Every level adds two folders, "side" and "d", to the root: 1,401 in all. The files are one per
  // level and the one at the bottom, 701.
  EXPECT_EQ(s.dirs, 1u + 2u * kLevels);
  EXPECT_EQ(s.files, kLevels + 1u);
  EXPECT_EQ(out.tree->node(0).size, 3u * kLevels + 5u);
  const NodeId bottom = find_name(*out.tree, "bottom.mp4");
  ASSERT_NE(bottom, kNoNode);
  const std::string path = *node_path(*out.tree, bottom);
  // Each level adds the two characters of "\d", and "\bottom.mp4" adds 11.
  EXPECT_EQ(path.size(), native(tmp.path).size() + 2 * kLevels + 11);
  EXPECT_TRUE(opens(path));
}

TEST(ScannerWindows, UnpairedSurrogateNamesTheRealFile) {
  TempDir tmp;
  // A high surrogate with no low one after it: allowed in an NTFS name, but not valid UTF-16.
  const std::wstring name = std::wstring(L"a") + wchar_t(0xD800) + L"b.txt";
  HANDLE h = CreateFileW((wide(tmp.path) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system takes no unpaired surrogates in names";
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(h, "abcdef", 6, &put, nullptr));
  CloseHandle(h);
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  ASSERT_EQ(out.tree->size(), 2u);
  // The lone surrogate is kept as its own three bytes, so the name can be turned back into the
  // real one; only the lossy form replaces it with U+FFFD. The literals are split because "\x80b"
  // would read as one longer hex escape.
  EXPECT_EQ(out.tree->name(1), "a\xED\xA0\x80" "b.txt");
  EXPECT_EQ(to_utf8_lossy(out.tree->name(1)), "a\xEF\xBF\xBD" "b.txt");
  EXPECT_TRUE(opens(*node_path(*out.tree, 1)));
}

TEST(ScannerWindows, TimesAndLogicalSizesFromTheListing) {
  TempDir tmp;
  // The first time lies 400 days before 1970, which would be negative in Unix seconds; the tree
  // must hold 0 for it.
  const FILETIME before_1970 = file_time(-86400 * 400), later = file_time(1700000000);
  make_file(wide(tmp.path) + L"\\old.txt", 1, &before_1970);
  make_file(wide(tmp.path) + L"\\new.bin", 70000, &later);
  // Both settings of `apparent` must give the same numbers.
  for (const bool apparent : {false, true}) {
    ScanState s;
    s.apparent = apparent;
    ScanOutcome out = scan_path(native(tmp.path), s);
    ASSERT_EQ(out.status, ScanStatus::finished);
    const Tree& t = *out.tree;
    const NodeId old_file = find_name(t, "old.txt"), new_file = find_name(t, "new.bin");
    ASSERT_NE(old_file, kNoNode);
    ASSERT_NE(new_file, kNoNode);
    EXPECT_EQ(t.node(old_file).modified, 0);
    EXPECT_EQ(t.node(new_file).modified, 1700000000);
    // One measure: the logical size, in either.
    EXPECT_EQ(t.node(new_file).size, 70000u);
    EXPECT_EQ(t.other_size(new_file), 70000u);
    EXPECT_EQ(t.node(0).size, 70001u);
  }
}

TEST(ScannerWindows, OfflineFilesAreCloudPlaceholders) {
  TempDir tmp;
  const std::wstring file = wide(tmp.path) + L"\\remote.docx";
  make_file(file, 500);
  make_file(wide(tmp.path) + L"\\local.docx", 7);
  // The attributes are read back because a file system may accept the call and still not keep the
  // bit.
  if (!SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_OFFLINE) ||
      (GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_OFFLINE) == 0)
    GTEST_SKIP() << "the offline attribute does not stay on this file system";
  ScanState s;
  ScanOutcome out = scan(tmp.path, s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  const NodeId remote = find_name(*out.tree, "remote.docx");
  ASSERT_NE(remote, kNoNode);
  // An offline file still counts as a file, but with no bytes: the total is 7, not 507.
  EXPECT_EQ(out.tree->node(remote).size, 0u);
  EXPECT_EQ(s.files, 2u);
  EXPECT_EQ(s.bytes, 7u);
}

TEST(ScannerWindows, LinksInsideAreSkippedAndTheRootThroughOneIsFollowed) {
  TempDir tmp;
  // The targets lie outside the scanned root, so following a link would show up as extra entries
  // or as 40 more bytes.
  const std::wstring root = wide(tmp.path) + L"\\root", real = wide(tmp.path) + L"\\real";
  make_dir(root);
  make_dir(real);
  make_file(real + L"\\target.bin", 40);
  make_file(root + L"\\own.bin", 2);
  // The long form without its "\\?\" is the plain absolute path a link names.
  const std::wstring plain_real = real.substr(4);
  struct Made {
    const wchar_t* name;
    bool made;
  };
  const Made links[] = {
      {L"junction", make_junction(root + L"\\junction", plain_real)},
      {L"dir-link", make_symlink(root + L"\\dir-link", plain_real, true)},
      {L"file-link", make_symlink(root + L"\\file-link", plain_real + L"\\target.bin", false)},
  };
  int made = 0;
  for (const Made& m : links) made += m.made;
  // One kind of link is enough to go on; kinds that could not be made are simply absent from the
  // tree.
  if (made == 0) GTEST_SKIP() << "no junction or symbolic link can be made here";

  ScanState s;
  ScanOutcome out = scan(tmp.path / "root", s);
  ASSERT_EQ(out.status, ScanStatus::finished);
  // Only the root and own.bin count, however many links were made: a skipped link is neither a
  // file nor a folder and gets no node.
  EXPECT_EQ(s.dirs, 1u);
  EXPECT_EQ(s.files, 1u);
  EXPECT_EQ(s.bytes, 2u);
  EXPECT_EQ(out.tree->size(), 2u);

  // Scanned through a link, the root is the link's target under the link's name.
  for (const Made& m : links) {
    // A link to a file cannot be a root, since a root has to be a folder.
    if (!m.made || std::wstring_view(m.name) == L"file-link") continue;
    const std::string through = native(tmp.path / "root") + "\\" + narrow(m.name);
    ScanState t;
    ScanOutcome via = scan_path(through, t);
    ASSERT_EQ(via.status, ScanStatus::finished) << through;
    EXPECT_EQ(via.tree->name(0), through);
    EXPECT_EQ(via.tree->node(0).size, 40u);
    EXPECT_EQ(t.files, 1u);
  }
}

TEST(ScannerWindows, NotFoundAndOddRoots) {
  TempDir tmp;
  make_file(wide(tmp.path) + L"\\file.txt", 3);
  make_dir(wide(tmp.path) + L"\\sub");
  make_file(wide(tmp.path) + L"\\sub\\in.txt", 4);
  struct Case {
    std::string path;
    bool found;
  };
  std::string forward = native(tmp.path / "sub");
  for (char& c : forward)
    if (c == '\\') c = '/';
  // Besides missing paths and a plain file, the roots include a trailing backslash, forward
  // slashes and a name with a NUL inside. The explicit length of 10 keeps what follows the NUL;
  // otherwise the string would end there.
  const Case cases[] = {
      {native(tmp.path / "missing"), false},
      {native(tmp.path / "file.txt"), false},
      {native(tmp.path / "missing" / "deeper"), false},
      {native(tmp.path / "sub"), true},
      {native(tmp.path / "sub") + "\\", true},
      {forward, true},
      {std::string("Z:\\no\0such", 10), false},
  };
  for (const Case& c : cases) {
    ScanState s;
    ScanOutcome out = scan_path(c.path, s);
    EXPECT_EQ(out.status == ScanStatus::finished, c.found) << c.path;
    if (!c.found) {
      // A refused root must leave the counters untouched.
      EXPECT_EQ(s.dirs + s.files + s.bytes + s.denied, 0u) << c.path;
      continue;
    }
    EXPECT_EQ(out.tree->node(0).size, 4u) << c.path;
    // Node 1 is in.txt, the only entry below the root; its path must open however the root was
    // spelled.
    EXPECT_TRUE(opens(*node_path(*out.tree, 1))) << *node_path(*out.tree, 1);
  }
}
