#pragma once
// The shell's Recycle Bin folder: its entries with their identity, the path
// each was deleted from and when, and the shell operations that move items
// in and out. COM must be initialised on the calling thread (ComScope).

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyroot::windows_platform {

// Initialises COM for one call when the thread has not done so.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool owned_ = false;
};

struct ShellEntry {
  std::string key;   // the shell's parsing name of the entry
  std::string path;  // WTF-8: the folder it was deleted from joined with its name
  std::int64_t deleted = 0;
  PITEMID_CHILD child = nullptr;  // owned by the ShellBin
};

class ShellBin {
 public:
  ShellBin() = default;
  ~ShellBin();
  ShellBin(const ShellBin&) = delete;
  ShellBin& operator=(const ShellBin&) = delete;

  // Reads every entry of the Recycle Bin of all drives; the error text.
  std::optional<std::string> read();
  const std::vector<ShellEntry>& entries() const { return entries_; }

  // Puts the given entries back where they were deleted from, in one shell
  // operation, making the folders they go into where those are missing; the
  // folders it made are added to `made`, outermost first. The error text, or
  // nothing once the shell reports success.
  std::optional<std::string> restore(const std::vector<const ShellEntry*>& chosen,
                                     std::vector<std::string>* made = nullptr);

 private:
  HRESULT move_back(const std::vector<const ShellEntry*>& chosen);
  HRESULT undelete(const std::vector<const ShellEntry*>& chosen, bool by_verb);

  IShellFolder2* folder_ = nullptr;
  PIDLIST_ABSOLUTE root_ = nullptr;
  std::vector<ShellEntry> entries_;
};

// Sends the paths (WTF-8, absolute) to the Recycle Bin in one shell file
// operation that may never delete anything for good. The error text, or
// nothing once the shell reports success.
std::optional<std::string> recycle_paths(const std::vector<std::string>& paths);

// "what: the system's text" for an HRESULT.
std::string describe_hresult(const char* what, HRESULT hr);

}  // namespace tallyroot::windows_platform
