/*
 * Writes files so that they appear under their final name only when complete, and gives folder
 * access by path and plain name. A Folder is made by open() or child(), which check or create the
 * folder through open_path(); its other methods join a name to the stored path and hand over to
 * the helpers above them. New files go through write_new_file(): temporary file, flush, close,
 * then rename. Failures come back as text or a plain false, not as exceptions. GetLastError() has
 * to be read before another system call can replace its value.
 */
#include "app/durable_file.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "path_join.hpp"
#include "wide_windows.hpp"

namespace tallyroot::files {
namespace {

using windows_platform::error_text;
using windows_platform::long_path;
using windows_platform::narrow;

// Gives "what: system text", so a caller can tell which step of a longer operation failed.
std::string system_text(const char* what, DWORD error) { return std::string(what) + ": " + error_text(error); }

// Owns one file handle and closes it at scope exit. Copying is deleted because two owners would
// close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // INVALID_HANDLE_VALUE, not null, is what CreateFileW returns on failure.
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Can be called again after a close: the handle is then invalid and the answer is true.
  // write_new_file() closes explicitly because the destructor would drop a failure.
  bool close() {
    if (!valid()) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// A name for a temporary file that no other writer picks at the same time.
std::string temporary_name() {
  // The process id separates processes, the counter separates threads within one clock tick, and
  // the tick count separates runs that get the same process id. Process 812 at tick 90500 starts
  // with ".tmp-812-90500-0".
  static std::atomic<unsigned> counter{0};
  const auto n = counter.fetch_add(1);
  return ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
         std::to_string(n);
}

// Asks `name` for a candidate for attempt 0, 1, 2 and so on until one is free, and reports the one
// used in result.name. The bytes are written once, whatever the number of attempts; with
// `attempts` at 0 the file is written, removed again and reported as "no free name".
DurableWrite write_new_file(const std::string& folder, std::string_view bytes,
                            const std::function<std::string(unsigned)>& name, unsigned attempts) {
  DurableWrite result;
  const DWORD attributes = GetFileAttributesW(long_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.error = system_text("open folder", attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
    return result;
  }
  const std::wstring temp = long_path(joined_path(folder, temporary_name()));
  // CREATE_NEW fails rather than open a file that is already there, and share mode 0 keeps others
  // from opening it while it is written.
  Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    result.error = system_text("create", GetLastError());
    return result;
  }
  // Closes before deleting, since the open handle shares nothing and would block the deletion. The
  // error text is built before this body runs, so these calls cannot change the code it reports.
  auto give_up = [&](std::string error) {
    file.close();
    DeleteFileW(temp.c_str());
    result.error = std::move(error);
    return result;
  };
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB if each is written whole.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return give_up(system_text("write", GetLastError()));
    bytes.remove_prefix(written);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on a file with incomplete content.
  if (!FlushFileBuffers(file.get())) return give_up(system_text("flush", GetLastError()));
  // The rename below needs the handle closed, because it was opened without sharing.
  if (!file.close()) return give_up(system_text("close", GetLastError()));
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    const std::string target = name(attempt);
    // Without MOVEFILE_REPLACE_EXISTING: an existing name is never replaced.
    if (MoveFileExW(temp.c_str(), long_path(joined_path(folder, target)).c_str(), MOVEFILE_WRITE_THROUGH)) {
      result.name = target;
      return result;
    }
    const DWORD error = GetLastError();
    // Only a taken name is worth another attempt. Another error would meet the next name as well,
    // so it ends the write.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return give_up(system_text("rename", error));
  }
  return give_up("no free name");
}

// Creates each missing level from the root down and returns nothing on success, or the error text.
// Existing levels are accepted, so repeated calls for the same path succeed.
std::optional<std::string> make_private_folders(const std::string& path) {
  if (path.empty()) return "no folder";
  const std::wstring wide = long_path(path);
  // Past the root: "\\?\C:\" or "\\?\UNC\server\share\".
  std::size_t start = 0;
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    // The search starts at 8, just past "\\?\UNC\", and finds the separator after the server, then
    // the one after the share. Neither of those can be made with CreateDirectoryW.
    start = wide.find(L'\\', 8);
    if (start != std::wstring::npos) start = wide.find(L'\\', start + 1);
    if (start == std::wstring::npos) start = wide.size();
  } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
    start = wide.find(L'\\', 4);
    if (start == std::wstring::npos) start = wide.size();
  } else {
    return "not an absolute path";
  }
  // Each separator past the root, and the end of the text, closes one level. For "\\?\C:\a\b"
  // start is 6, so the cuts at 8 and 10 make "\\?\C:\a" and then "\\?\C:\a\b".
  for (std::size_t at = start + 1; at <= wide.size(); ++at) {
    if (at != wide.size() && wide[at] != L'\\') continue;
    const std::wstring part = wide.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return system_text("mkdir", GetLastError());
    }
  }
  // ERROR_ALREADY_EXISTS is also given when a file has that name, so the last level is checked to
  // be a folder.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_text("stat", GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "not a folder";
  return std::nullopt;
}

// Reads a regular file, not following a final link: all of it when it has at
// most `limit` bytes (or refused), or with `start` only its first `limit`.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit, bool start, std::string& out) {
  // A final link (a reparse point) is opened itself, not followed.
  Handle file(CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return system_text("open", GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return system_text("stat", GetLastError());
  // The check is made on the open handle, so it concerns the same object that is read below.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return "not a regular file";
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit && !start) return "too large";
  // With `start`, a 10-byte file and a limit of 4 give 4 bytes. The size is fixed here, so bytes
  // appended later are not read.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
  std::size_t got = 0;
  while (got < out.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
    if (!ReadFile(file.get(), out.data() + got, want, &n, nullptr)) return system_text("read", GetLastError());
    // The file became shorter after its size was taken; the resize below drops the unread rest.
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return std::nullopt;
}

// An unreadable folder and an empty one both give an empty list.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(long_path(joined_path(folder, "*")).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") out.push_back(narrow(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

bool exists(const std::string& path) { return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder by path; `create` makes it and the missing folders above it.
OpenedFolder open_path(const std::string& path, bool create) {
  OpenedFolder out;
  if (create) {
    if (auto error = make_private_folders(path)) {
      out.error = "cannot be made: " + *error;
      return out;
    }
  }
  const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Tells "not there" apart from other failures, such as denied access, where the folder may
    // well exist.
    out.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    out.error = "cannot be opened: " + error_text(error);
    return out;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    out.error = "is not a folder";
    return out;
  }
  return out;
}

// Keeps a name inside its folder: separators and ".." could lead out of it, and a colon would name
// a drive or an alternate stream.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

// On Windows the folder is kept by its path, as the shell's folders are the
// user's own; only names without separators are taken.
struct Folder::State {
  std::string path;
};

// These members are defined after State because unique_ptr needs the complete type to destroy it.
Folder::Folder() = default;
Folder::Folder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;
// False for a default-made or moved-from Folder; the methods below test the same pointer before
// using the path.
Folder::operator bool() const { return state_ != nullptr; }

// Stores the path and no handle, so each later call looks the folder up again.
OpenedFolder Folder::open(const std::string& path, bool create) {
  OpenedFolder out = open_path(path, create);
  if (out.error.empty()) out.folder = Folder(std::make_unique<State>(State{path}));
  return out;
}

OpenedFolder Folder::child(const std::string& name, bool create) const {
  if (!state_) return OpenedFolder{Folder(), "has no folder above it", false};
  if (!plain_name(name)) return OpenedFolder{Folder(), "is not a name in the folder", false};
  return open(joined_path(state_->path, name), create);
}

std::optional<std::string> Folder::not_private() const {
  if (!state_) return "no folder";
  return std::nullopt;
}

std::vector<std::string> Folder::names() const {
  return state_ ? folder_names(state_->path) : std::vector<std::string>();
}

std::optional<std::string> Folder::read_file(const std::string& name, std::size_t limit, std::string& out) const {
  // Cleared first, so a refused name does not leave old content in `out`.
  out.clear();
  if (!state_ || !plain_name(name)) return "not a name in the folder";
  return read_small_file(joined_path(state_->path, name), limit, false, out);
}

std::optional<std::string> Folder::read_start(const std::string& name, std::size_t count, std::string& out) const {
  out.clear();
  if (!state_ || !plain_name(name)) return "not a name in the folder";
  return read_small_file(joined_path(state_->path, name), count, true, out);
}

DurableWrite Folder::write_new_file(std::string_view bytes, const std::function<std::string(unsigned)>& name,
                                    unsigned attempts) const {
  if (!state_) return DurableWrite{std::nullopt, "no folder"};
  // The qualifier is needed: inside the class the bare name means this member, which hides the
  // free function. The same goes for files::exists below.
  return files::write_new_file(state_->path, bytes, name, attempts);
}

bool Folder::remove_file(const std::string& name) const {
  return state_ && plain_name(name) && DeleteFileW(long_path(joined_path(state_->path, name)).c_str()) != 0;
}

// RemoveDirectoryW refuses a folder that still holds something; that refusal is not reported.
void Folder::remove_empty_folder(const std::string& name) const {
  if (state_ && plain_name(name)) RemoveDirectoryW(long_path(joined_path(state_->path, name)).c_str());
}

bool Folder::exists(const std::string& name) const {
  return state_ && plain_name(name) && files::exists(joined_path(state_->path, name));
}

// No lock between processes here; callers keep their own threads in order.
Folder::Lock Folder::lock() const {
  Lock out;
  if (state_) out.held_ = std::make_shared<int>(0);
  return out;
}

}  // namespace tallyroot::files
