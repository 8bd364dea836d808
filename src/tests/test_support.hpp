#pragma once
// Helpers shared by the application layer's tests.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_sink.hpp"
#include "app/native_path.hpp"
#include "app/wire.hpp"

namespace tallyroot::testing_support {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed at the end.
class TempDir {
 public:
#ifdef _WIN32
  explicit TempDir(const char* base = nullptr) {
    const std::string folder = base ? std::string(base) : from_fs_path(fs::temp_directory_path());
    for (unsigned n = 0;; ++n) {
      std::string candidate = folder;
      if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != '/')) candidate += '\\';
      candidate += "tallyroot-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) +
                   "-" + std::to_string(n);
      if (CreateDirectoryW(to_fs_path(candidate).c_str(), nullptr)) {
        path_ = candidate;
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS || n > 1000) std::abort();
    }
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(to_fs_path(path_), ec);
  }
#else
  explicit TempDir(const char* base = nullptr) {
    std::string pattern = std::string(base ? base : fs::temp_directory_path().c_str()) + "/tallyroot-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    path_ = made;
    chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    std::error_code ec;
    // Folders made unreadable by a test must be opened up before removal.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(path_, ec);
  }
#endif
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rest) const { return path_ + kSeparator + std::string(rest); }

#ifdef _WIN32
  static constexpr const char* kSeparator = "\\";
#else
  static constexpr const char* kSeparator = "/";
#endif

 private:
  std::string path_;
};

inline void write_file(const std::string& path, std::string_view content) {
  fs::create_directories(to_fs_path(path).parent_path());
  std::ofstream out(to_fs_path(path), std::ios::binary);
  out << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(to_fs_path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(to_fs_path(path), ec).type() != fs::file_type::not_found && !ec;
}

struct Event {
  std::string name;
  std::string payload;
};

// An event sink that keeps every event, for the tests to wait on and inspect.
class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload_json)});
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  // Waits until a closing event ("scan-done" or "scan-error") has arrived;
  // false after `timeout`.
  bool wait_closing(std::size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (auto& e : events_) n += e.name == "scan-done" || e.name == "scan-error";
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// `s` as a JSON string, as the bridge writes it.
// The size an entry counts by itself in a scan: a folder's or a link's own
// (st_size for the apparent measure, st_blocks × 512 for disk usage); 0 on
// Windows, where folders and links have none.
inline std::uint64_t own_size_of(const std::string& path, bool apparent = true) {
#ifdef _WIN32
  (void)path;
  (void)apparent;
  return 0;
#else
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return apparent ? static_cast<std::uint64_t>(st.st_size) : static_cast<std::uint64_t>(st.st_blocks) * 512;
#endif
}

// The own sizes of `path` and of every folder and link below it: what a
// scan counts there besides the files.
inline std::uint64_t own_sizes_below(const std::string& path, bool apparent = true) {
  std::uint64_t sum = own_size_of(path, apparent);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(to_fs_path(path), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_symlink(ec) || it->is_directory(ec)) sum += own_size_of(from_fs_path(it->path()), apparent);
  return sum;
}

inline std::string quote(const std::string& s) {
  std::string out;
  write_string(out, s);
  return out;
}

}  // namespace tallyroot::testing_support
