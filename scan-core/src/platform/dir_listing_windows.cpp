// Folder listing on Windows: FindFirstFileExW / FindNextFileW on the long
// form of the folder's path. Size, time and attributes come from the
// listing's entries; no file is ever opened. Links, junctions and mount
// points (reparse points whose tag is a name surrogate) are skipped, so a
// walk never leaves the volume and needs no device check of its own.

#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dir_listing.hpp"
#include "saturating.hpp"
#include "wide_windows.hpp"

namespace tallyroot {

using windows_platform::append_narrow;
using windows_platform::file_time_seconds;
using windows_platform::long_path;
using windows_platform::widen;

namespace {

constexpr DWORD kNameSurrogate = 0x20000000;
constexpr DWORD kRecallOnOpen = 0x40000;
constexpr DWORD kRecallOnDataAccess = 0x400000;
constexpr DWORD kCloudAttributes = FILE_ATTRIBUTE_OFFLINE | kRecallOnOpen | kRecallOnDataAccess;
constexpr std::uint64_t kMaxNameBytes = std::numeric_limits<std::uint32_t>::max();

std::uint64_t ticks(const FILETIME& t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

bool is_link(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag & kNameSurrogate) != 0;
}

// Adds one entry of a listing: a file with its size and time, or a subfolder.
// Windows has one measure, the logical size, so `other` stays empty and the
// tree takes both measures as one. False once the names would pass what
// 32-bit offsets can address.
bool add_entry(const WIN32_FIND_DATAW& e, std::uint64_t device, Listing& out) {
  const wchar_t* name = e.cFileName;
  if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) return true;
  if (is_link(e.dwFileAttributes, e.dwReserved0)) return true;
  const std::int64_t modified = file_time_seconds(ticks(e.ftLastWriteTime));
  const bool folder = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::string& names = folder ? out.dir_names : out.names;
  const std::size_t before = names.size();
  append_narrow(names, name);
  const std::size_t length = names.size() - before;
  if (out.names.size() + out.dir_names.size() > kMaxNameBytes ||
      length > std::numeric_limits<std::uint16_t>::max()) {
    names.resize(before);
    return false;
  }
  if (folder) {
    out.dirs.push_back({static_cast<std::uint32_t>(before), static_cast<std::uint16_t>(length), modified, device});
    return true;
  }
  const bool cloud = (e.dwFileAttributes & kCloudAttributes) != 0;
  const std::uint64_t size = cloud ? 0 : (std::uint64_t{e.nFileSizeHigh} << 32) | e.nFileSizeLow;
  out.files.emplace_back(size, modified, static_cast<std::uint16_t>(length), cloud);
  out.bytes = saturating_add(out.bytes, size);
  return true;
}

// Lists the folder at `path` (a long path) into `out`, which was reset.
void list_path(const std::wstring& path, std::uint64_t device, Listing& out) {
  std::wstring pattern = path;
  if (pattern.empty() || pattern.back() != L'\\') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A folder without even "." and ".." (the root of an empty drive) is
    // reported as nothing found; a folder that is not there any more too.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      out.opened = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return;
  }
  out.opened = true;
  for (;;) {
    if (!add_entry(entry, device, out)) {
      out.broke_off = true;
      break;
    }
    if (!FindNextFileW(find, &entry)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) out.broke_off = true;
      break;
    }
  }
  FindClose(find);
}

// The open folders, by number. A folder's handle keeps it from going away
// while its number is in use (others may still rename or delete it); the
// listing goes by its path, which the handle does not provide.
struct OpenFolder {
  HANDLE handle;
  std::wstring path;
};

class FolderTable {
 public:
  int add(HANDLE handle, std::wstring path) {
    std::lock_guard lock(mutex_);
    int id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      id = static_cast<int>(slots_.size());
      slots_.emplace_back();
    }
    slots_[id].reset(new OpenFolder{handle, std::move(path)});
    return id;
  }
  // Stays valid until the folder is closed; only the holder of the number
  // uses it.
  const OpenFolder* get(int id) {
    std::lock_guard lock(mutex_);
    if (id < 0 || static_cast<std::size_t>(id) >= slots_.size()) return nullptr;
    return slots_[id].get();
  }
  void remove(int id) {
    std::unique_ptr<OpenFolder> gone;
    {
      std::lock_guard lock(mutex_);
      if (id < 0 || static_cast<std::size_t>(id) >= slots_.size() || !slots_[id]) return;
      gone = std::move(slots_[id]);
      free_.push_back(id);
    }
    CloseHandle(gone->handle);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<OpenFolder>> slots_;
  std::vector<int> free_;
};

FolderTable& folders() {
  static FolderTable table;
  return table;
}

// Opens the folder at the long path `path`; through a link at its end only
// when `follow_link` is set. -1 when it cannot be opened or is no folder.
int open_path(std::wstring path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (ok && !follow_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    ok = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
         !is_link(tag.FileAttributes, tag.ReparseTag);
  }
  if (!ok) {
    CloseHandle(h);
    return -1;
  }
  return folders().add(h, std::move(path));
}

}  // namespace

void release_free_memory() { _heapmin(); }

// The system's heap maps large blocks on their own and unmaps them when freed.
void keep_large_blocks_mapped() {}

// Folders and links have no size of their own here: `own_size` stays 0 and a
// scan counts files alone, whatever the measure.
RootInfo stat_root(const std::string& path, bool) {
  RootInfo info;
  if (path.empty() || path.size() > std::numeric_limits<std::uint16_t>::max() ||
      path.find('\0') != std::string::npos)
    return info;
  const std::wstring wide = long_path(path);
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return info;
  BY_HANDLE_FILE_INFORMATION data;
  const bool got = GetFileInformationByHandle(h, &data);
  CloseHandle(h);
  if (!got || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return info;
  info.ok = true;
  info.modified = file_time_seconds(ticks(data.ftLastWriteTime));
  info.device = data.dwVolumeSerialNumber;
  return info;
}

void list_folder(const std::string& path, std::uint64_t device, bool, Listing& out) {
  // A link at the end of `path` is followed only for the root: every other
  // folder comes from a listing, which left links out.
  out.clear();
  list_path(long_path(path), device, out);
}

void list_open_folder(int folder, std::uint64_t device, Listing& out) {
  out.clear();
  const OpenFolder* f = folders().get(folder);
  if (f != nullptr) list_path(f->path, device, out);
}

int open_folder(const std::string& path, bool follow_link) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  return open_path(long_path(path), follow_link);
}

int open_subfolder(int parent, const char* name) {
  const OpenFolder* f = folders().get(parent);
  if (f == nullptr || name[0] == 0) return -1;
  std::wstring path = f->path;
  if (path.back() != L'\\') path.push_back(L'\\');
  path += widen(name);
  return open_path(std::move(path), false);
}

int open_ancestor(int folder, std::size_t levels) {
  const OpenFolder* f = folders().get(folder);
  if (f == nullptr) return -1;
  std::wstring path = f->path;
  if (path.size() > 1 && path.back() == L'\\') path.pop_back();
  for (std::size_t i = 0; i < levels; ++i) {
    const std::size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos || cut < 4) return -1;  // not above the "\\?\" prefix
    path.resize(cut);
  }
  if (!path.empty() && path.back() == L':') path.push_back(L'\\');  // a drive's root
  // The folder reached may be the scanned root, which may itself be a link;
  // the caller compares identities, so a folder swapped for a link is caught.
  return open_path(std::move(path), true);
}

void close_folder(int folder) { folders().remove(folder); }

bool identify(int folder, FolderIdentity& out) {
  const OpenFolder* f = folders().get(folder);
  BY_HANDLE_FILE_INFORMATION info;
  if (f == nullptr || !GetFileInformationByHandle(f->handle, &info)) return false;
  out.device = info.dwVolumeSerialNumber;
  out.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace tallyroot
