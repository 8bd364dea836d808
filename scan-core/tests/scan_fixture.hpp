#pragma once
// Folders on disk for the scanner tests, and (on Linux) scans run in a child
// process (as another user, inside another mount namespace, with fewer
// descriptors).

#ifdef _WIN32
#include <windows.h>

#include "wide_windows.hpp"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scanner.hpp"

namespace tallyroot::testing {

namespace fs = std::filesystem;

// A path as the scanner takes it: the system's bytes, or WTF-8 on Windows.
inline std::string native(const fs::path& p) {
#ifdef _WIN32
  return windows_platform::narrow(p.wstring());
#else
  return p.string();
#endif
}

#ifdef _WIN32
// Removes a folder and everything below it through long paths, without
// recursion: test trees go far past MAX_PATH, where fs::remove_all stops.
inline void remove_long_tree(const std::wstring& top) {
  std::vector<std::pair<std::wstring, bool>> work{{top, false}};  // path, listed already
  while (!work.empty()) {
    auto [path, listed] = work.back();
    if (listed) {
      work.pop_back();
      RemoveDirectoryW(path.c_str());
      continue;
    }
    work.back().second = true;
    WIN32_FIND_DATAW e;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &e);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = e.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        work.emplace_back(child, false);
      } else if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());  // a link to a folder: only the link goes
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &e));
    FindClose(find);
  }
}
#endif

struct TempDir {
  fs::path path;
  explicit TempDir(const fs::path& base = fs::temp_directory_path()) {
#ifdef _WIN32
    std::random_device seed;
    do path = base / ("tallyroot-scan-" + std::to_string(seed()));
    while (!fs::create_directory(path));
#else
    std::string tmpl = (base / "tallyroot-scan-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
#endif
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  ~TempDir() {
    std::error_code ec;
    // Give back permissions that tests took away, then clean up.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    fs::permissions(path, fs::perms::owner_all, ec);
#ifdef _WIN32
    remove_long_tree(windows_platform::long_path(native(path)));
#else
    fs::remove_all(path, ec);
#endif
  }
};

inline void write_file(const fs::path& p, std::size_t bytes) { std::ofstream(p, std::ios::binary) << std::string(bytes, 'x'); }

// What an entry counts by itself in a scan besides the files it holds: the
// own size of a folder or a link, in the apparent measure (the disk usage
// with `apparent` false). 0 on Windows, where folders and links have none.
inline std::uint64_t own_size_of(const fs::path& p, bool apparent = true) {
#ifdef _WIN32
  (void)p;
  (void)apparent;
  return 0;
#else
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return apparent ? static_cast<std::uint64_t>(st.st_size) : static_cast<std::uint64_t>(st.st_blocks) * 512;
#endif
}

#ifndef _WIN32
// GNU du's total for `root` on its file system: `du -s -x -b` for the
// apparent size, `du -s -x -B1` for disk usage; run after `prefix` (e.g. a
// drop of privileges), leaving `excluded` out. UINT64_MAX when du printed no
// total. du's exit status is not checked: it is 1 when some folder could not
// be read, and its total then still counts that folder's own size.
inline std::uint64_t du_total(const fs::path& root, bool apparent = true, const std::string& prefix = "",
                              const std::vector<std::string>& excluded = {}) {
  std::string cmd = prefix + "du -s -x " + (apparent ? "-b " : "-B1 ");
  for (const std::string& e : excluded) cmd += "--exclude='" + e + "' ";
  cmd += "'" + root.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return UINT64_MAX;
  unsigned long long v = 0;
  const int got = std::fscanf(pipe, "%llu", &v);
  ::pclose(pipe);
  return got == 1 ? static_cast<std::uint64_t>(v) : UINT64_MAX;
}
#endif

#ifndef _WIN32
// Runs this test binary in child mode under `prefix` (e.g. a privilege drop).
struct ChildScan {
  bool ran = false;
  std::uint64_t dirs = 0, files = 0, bytes = 0, denied = 0, size = 0;
};

inline ChildScan run_child(const std::vector<std::string>& prefix, const fs::path& dir) {
  ChildScan r;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "TALLYROOT_CHILD_SCAN='" + dir.string() + "' ";
  for (const auto& p : prefix) cmd += p + " ";
  cmd += "'" + self + "' 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  unsigned long long v[5];
  const int got = std::fscanf(pipe, "%llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4]);
  const int status = ::pclose(pipe);
  if (got != 5 || status != 0) return r;
  r = {true, v[0], v[1], v[2], v[3], v[4]};
  return r;
}
#endif

// The fixtures' files are written byte by byte, so these scans count the
// apparent size; the measure of disk usage has tests of its own.
inline ScanOutcome scan(const fs::path& p, ScanState& s) {
  s.apparent = true;
  return scan_path(native(p), s);
}

}  // namespace tallyroot::testing
