/*
 * Lists the Recycle Bin, puts entries back and sends paths to it, all through the shell's COM
 * objects. A ShellBin is read() once, which fills entries_ and keeps the bin's own location and
 * folder; restore() then works on pointers to those entries, so they must come from the same,
 * still living object. The caller holds a ComScope around all of it. Both directions try the file
 * operation object first and turn to older shell means only when the answer says it is not
 * supported.
 */
#include "platform/windows/shell_bin_windows.hpp"

#include <oleauto.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include <cstring>

#include "path_join.hpp"
#include "wide_windows.hpp"
#include "platform/windows/win_paths_windows.hpp"

namespace tallyroot::windows_platform {
namespace {

// The Recycle Bin's columns "deleted from" and "date deleted".
constexpr GUID kDisplaced = {0x9B174B33, 0x40FF, 0x11d2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
// This column gives only the folder the item was in; read() adds the item's name to it.
constexpr DWORD kDisplacedFrom = 2;
constexpr DWORD kDisplacedDate = 3;

// Used in both directions. Without these flags the shell could show a dialog and wait for an
// answer.
constexpr DWORD kCommonFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// Holds one COM reference and releases it at scope exit. out() does not release an earlier
// pointer, so an object is filled once.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// What the shell itself cannot do: an operation it does not implement, as
// opposed to one that failed.
bool unsupported(HRESULT hr) { return hr == E_NOTIMPL || hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE; }

// Refuses every deletion the shell would not send to the Recycle Bin.
class RecycleOnly final : public IFileOperationProgressSink {
 public:
  // recycle_paths() looks at this before the result code, so that a veto gets its own message.
  bool refused = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IFileOperationProgressSink) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      // By COM's rules, an interface pointer that is handed out carries a reference for its
      // receiver.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, so the sink must be unadvised before it leaves its scope.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the caller's stack

  // Called before each deletion. Without the recycle flag the shell would delete the item for
  // good, and the failure code returned here stops that.
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused = true;
    return E_ABORT;
  }
  // The interface requires the methods from here on; S_OK lets the operation continue.
  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  ULONG refs_ = 1;
};

// The form the shell parses: the plain path where it fits, else "\\?\".
std::wstring shell_path(const std::string& path) {
  // The terminating zero counts towards MAX_PATH (260), so 259 characters stay plain and 260 go
  // through long_path().
  const std::wstring plain = widen(path);
  return plain.size() < MAX_PATH ? plain : long_path(path);
}

// Takes over and frees the string the shell allocates. A failed conversion gives empty text, and
// read() drops an entry whose key is empty.
std::string text_of(STRRET& value, PCUITEMID_CHILD child) {
  wchar_t* text = nullptr;
  if (StrRetToStrW(&value, child, &text) != S_OK || !text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// Gives 0 for a value that is no date or cannot be converted.
std::int64_t variant_seconds(const VARIANT& value) {
  SYSTEMTIME st{};
  FILETIME ft{};
  if (value.vt != VT_DATE || !VariantTimeToSystemTime(value.date, &st) || !SystemTimeToFileTime(&st, &ft)) return 0;
  return file_time_seconds((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Where the shell keeps no "deleted from" and "date deleted" details (Wine),
// its entry carries the find data of the item as it was deleted: the full
// path at deletion and, as the access time, the deletion time. Recognised by
// its exact shape only.
bool read_find_data(PCUITEMID_CHILD child, ShellEntry& out) {
  const std::size_t size = child->mkid.cb;
  // The item's size counts its own 2-byte size field, then come one byte and the find data: 2 + 1
  // + 592 = 595. With at least one more character, an item must have 597 bytes or more.
  constexpr std::size_t kHead = sizeof(USHORT) + 1 + sizeof(WIN32_FIND_DATAW);
  if (size < kHead + sizeof(wchar_t) || child->mkid.abID[0] != 0) return false;
  WIN32_FIND_DATAW data;
  // Copied out because the data starts at an odd offset, where it cannot be read in place as a
  // structure.
  std::memcpy(&data, child->mkid.abID + 1, sizeof data);
  const std::size_t length = wcsnlen(data.cFileName, MAX_PATH);
  // MAX_PATH here means that no terminating zero was found, so this is not a valid name.
  if (length == 0 || length == MAX_PATH) return false;
  const std::string path = narrow(std::wstring_view(data.cFileName, length));
  if (root_length(path) == 0) return false;
  // `out` is changed only from here on, after the checks that can refuse, so a false answer leaves
  // it as it was.
  out.path = path;
  out.deleted = file_time_seconds((static_cast<std::uint64_t>(data.ftLastAccessTime.dwHighDateTime) << 32) |
                                  data.ftLastAccessTime.dwLowDateTime);
  // After the find data: the entry's own name in the Recycle Bin, which
  // tells apart entries deleted under the same name.
  const std::size_t tail = size - kHead;
  // An item of 605 bytes leaves a tail of 10, which is five characters with the closing zero. An
  // odd or too short tail is ignored, and the key from the display name stays.
  if (tail >= 2 * sizeof(wchar_t) && tail % sizeof(wchar_t) == 0) {
    std::wstring name(tail / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), child->mkid.abID + 1 + sizeof data, tail);
    name.resize(wcsnlen(name.c_str(), name.size()));
    if (!name.empty()) out.key = narrow(name);
  }
  return true;
}

// Folders to create for a restore, outermost first.
// Makes `folder` and the folders above it that are missing, adding each one
// it made, outermost first, to `made`.
std::optional<std::string> make_folders(const std::string& folder, std::vector<std::string>* made) {
  // Ends the recursion at the first level that exists. If "C:\a" is there, "C:\a\b\c" adds
  // "C:\a\b" and then "C:\a\b\c" to `made`.
  if (GetFileAttributesW(long_path(folder).c_str()) != INVALID_FILE_ATTRIBUTES) return std::nullopt;
  const auto parent = parent_path(folder);
  if (parent) {
    if (auto error = make_folders(*parent, made)) return error;
  }
  if (!CreateDirectoryW(long_path(folder).c_str(), nullptr)) {
    // Something else made it in the meantime. It is left out of `made`, so undoing a failed
    // restore does not try to remove it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
    return "cannot create '" + folder + "': " + error_text(GetLastError());
  }
  if (made) made->push_back(folder);
  return std::nullopt;
}

}  // namespace

std::string describe_hresult(const char* what, HRESULT hr) {
  // A wrapped system error is unwrapped to look up its text: 0x80070005 becomes 5. Other codes are
  // looked up whole, and shown in hexadecimal when there is no text.
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
  std::string text = error_text(code);
  if (text.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    text = hex;
  }
  return std::string(what) + ": " + text;
}

ComScope::ComScope() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE, given when the thread already has COM in this mode, counts as success too and also
  // needs its CoUninitialize.
  owned_ = SUCCEEDED(hr);  // RPC_E_CHANGED_MODE: the thread has COM already
}

ComScope::~ComScope() {
  if (owned_) CoUninitialize();
}

// Frees shell memory and releases the folder, so it must run while COM is still active: callers
// declare the ComScope before the ShellBin.
ShellBin::~ShellBin() {
  for (ShellEntry& e : entries_) CoTaskMemFree(e.child);
  if (root_) CoTaskMemFree(root_);
  if (folder_) folder_->Release();
}

// Returns nothing on success, also for an empty bin, or else the error text. root_ and folder_ are
// kept because restore() needs them to address the entries.
std::optional<std::string> ShellBin::read() {
  HRESULT hr = SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &root_);
  if (FAILED(hr)) return describe_hresult("cannot find the Recycle Bin", hr);
  Released<IShellFolder> desktop;
  hr = SHGetDesktopFolder(desktop.out());
  if (SUCCEEDED(hr)) hr = desktop->BindToObject(root_, nullptr, IID_IShellFolder2, reinterpret_cast<void**>(&folder_));
  if (FAILED(hr)) return describe_hresult("cannot open the Recycle Bin", hr);
  Released<IEnumIDList> list;
  hr = folder_->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, list.out());
  if (FAILED(hr)) return describe_hresult("cannot read the Recycle Bin", hr);
  if (hr == S_FALSE || !list) return std::nullopt;  // empty
  PITEMID_CHILD child = nullptr;
  ULONG got = 0;
  while (list->Next(1, &child, &got) == S_OK) {
    ShellEntry e;
    e.child = child;
    STRRET value;
    // The key is the entry's parsing name in the bin. Callers compare keys to recognise an entry
    // in a later listing.
    if (SUCCEEDED(folder_->GetDisplayNameOf(child, SHGDN_FORPARSING, &value))) e.key = text_of(value, child);
    VARIANT from, date;
    VariantInit(&from);
    VariantInit(&date);
    const SHCOLUMNID from_column{kDisplaced, kDisplacedFrom}, date_column{kDisplaced, kDisplacedDate};
    if (SUCCEEDED(folder_->GetDetailsEx(child, &from_column, &from)) && from.vt == VT_BSTR) {
      std::string name;
      if (SUCCEEDED(folder_->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FOREDITING, &value))) name = text_of(value, child);
      const std::string folder = trim_trailing(narrow(from.bstrVal));
      e.path = joined_path(folder, name);
      if (SUCCEEDED(folder_->GetDetailsEx(child, &date_column, &date))) e.deleted = variant_seconds(date);
    } else if (!read_find_data(child, e)) {
      e.path.clear();
    }
    // Frees the string the shell returned. It comes before the skip below, so that skipped entries
    // are covered as well.
    VariantClear(&from);
    VariantClear(&date);
    // An entry without a key cannot be found again, and one without a path has no place to return
    // to. Its child is freed here because the destructor frees only what is in entries_.
    if (e.key.empty() || e.path.empty()) {
      CoTaskMemFree(child);
      continue;
    }
    entries_.push_back(std::move(e));
  }
  return std::nullopt;
}

namespace {

// How many of the entries are back at their places.
std::size_t back_in_place(const std::vector<const ShellEntry*>& chosen) {
  std::size_t n = 0;
  // Adds 1 for each path that exists; it does not check what is there.
  for (const ShellEntry* e : chosen) n += GetFileAttributesW(long_path(e->path).c_str()) != INVALID_FILE_ATTRIBUTES;
  return n;
}

}  // namespace

// The file operation object's moves out of the Recycle Bin. Answers
// E_NOTIMPL where the shell lacks them.
HRESULT ShellBin::move_back(const std::vector<const ShellEntry*>& chosen) {
  // Queues a move for each entry and performs them together. With FOFX_EARLYFAILURE the operation
  // stops at the first error instead of going on with the rest.
  Released<IFileOperation> op;
  HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(op.out()));
  if (SUCCEEDED(hr)) hr = op->SetOperationFlags(kCommonFlags | FOFX_EARLYFAILURE);
  for (const ShellEntry* e : chosen) {
    if (FAILED(hr)) break;
    // The child is relative to the bin, while the shell item needs the full location. The combined
    // list is a new allocation, freed right after use.
    PIDLIST_ABSOLUTE full = ILCombine(root_, e->child);
    Released<IShellItem> item, folder;
    hr = full ? SHCreateItemFromIDList(full, IID_PPV_ARGS(item.out())) : E_OUTOFMEMORY;
    CoTaskMemFree(full);
    const auto parent = parent_path(e->path);
    if (SUCCEEDED(hr)) hr = SHCreateItemFromParsingName(shell_path(*parent).c_str(), nullptr, IID_PPV_ARGS(folder.out()));
    // The original name is passed on because the bin stores items under names of its own.
    if (SUCCEEDED(hr)) hr = op->MoveItem(item.p, folder.p, widen(base_name(e->path)).c_str(), nullptr);
  }
  if (SUCCEEDED(hr)) hr = op->PerformOperations();
  BOOL aborted = FALSE;
  // PerformOperations can report success although an item was aborted, so that is asked
  // separately.
  if (SUCCEEDED(hr) && SUCCEEDED(op->GetAnyOperationsAborted(&aborted)) && aborted) hr = E_ABORT;
  return hr;
}

// The Recycle Bin's own command for its entries, which puts every selected
// entry back: by its verb, or else the first command its menu offers.
HRESULT ShellBin::undelete(const std::vector<const ShellEntry*>& chosen, bool by_verb) {
  // One menu is made for all entries, so a single command acts on the whole selection.
  std::vector<PCUITEMID_CHILD> children;
  for (const ShellEntry* e : chosen) children.push_back(e->child);
  Released<IContextMenu> menu;
  HRESULT hr = folder_->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(), IID_IContextMenu,
                                      nullptr, reinterpret_cast<void**>(menu.out()));
  if (FAILED(hr)) return hr;
  CMINVOKECOMMANDINFO invoke{};
  invoke.cbSize = sizeof invoke;
  invoke.fMask = CMIC_MASK_FLAG_NO_UI;
  invoke.nShow = SW_HIDE;
  if (by_verb) {
    invoke.lpVerb = "undelete";
    return menu->InvokeCommand(&invoke);
  }
  HMENU popup = CreatePopupMenu();
  if (!popup) return HRESULT_FROM_WIN32(GetLastError());
  constexpr UINT kFirst = 1;
  hr = menu->QueryContextMenu(popup, 0, kFirst, 0x7FFF, CMF_NORMAL);
  // GetMenuItemID gives -1 for a submenu, which is no command; an empty menu is given the same
  // value here.
  const UINT id = GetMenuItemCount(popup) > 0 ? GetMenuItemID(popup, 0) : UINT(-1);
  DestroyMenu(popup);
  if (FAILED(hr)) return hr;
  if (id == UINT(-1) || id < kFirst) return E_NOTIMPL;
  // The shell expects the offset from kFirst, not the menu's id: id 1 is command 0.
  invoke.lpVerb = MAKEINTRESOURCEA(id - kFirst);
  return menu->InvokeCommand(&invoke);
}

// Folders made on the way are added to `made` even when the restore fails, so the caller can
// remove them.
std::optional<std::string> ShellBin::restore(const std::vector<const ShellEntry*>& chosen,
                                             std::vector<std::string>* made) {
  if (chosen.empty()) return std::nullopt;
  for (const ShellEntry* e : chosen) {
    if (const auto parent = parent_path(e->path)) {
      // The folders must exist first, because move_back() looks up each parent as a shell item and
      // fails when it is missing.
      if (auto error = make_folders(*parent, made)) return error;
    }
  }
  // The ways the shell may offer, best first. A way that reports success but
  // brought nothing back is one the shell does not really have.
  HRESULT hr = move_back(chosen);
  // One entry back is enough to show that this way works. Whether all are back is for the caller
  // to check, as restore_from_trash() does.
  if (SUCCEEDED(hr) && back_in_place(chosen) > 0) return std::nullopt;
  // A real failure ends here; only a missing feature leads on to the next way.
  if (FAILED(hr) && !unsupported(hr)) return describe_hresult("cannot restore", hr);
  for (const bool by_verb : {true, false}) {
    hr = undelete(chosen, by_verb);
    if (SUCCEEDED(hr) && back_in_place(chosen) > 0) return std::nullopt;
    // E_INVALIDARG is let through as well, so a menu that refuses the verb still gets the attempt
    // by its first command.
    if (FAILED(hr) && !unsupported(hr) && hr != E_INVALIDARG) return describe_hresult("cannot restore", hr);
  }
  // The last way may have reported success without bringing anything back; E_FAIL then keeps this
  // from reading as a success.
  return describe_hresult("cannot restore", FAILED(hr) ? hr : E_FAIL);
}

// Sends all paths in one operation and returns nothing on success. A result without error does not
// prove that each item has an entry, so move_to_trash() compares the listings before and after.
std::optional<std::string> recycle_paths(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::nullopt;
  // FOF_ALLOWUNDO is what asks for the Recycle Bin instead of a plain deletion.
  constexpr DWORD kFlags = kCommonFlags | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
  Released<IFileOperation> op;
  HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(op.out()));
  RecycleOnly sink;
  DWORD cookie = 0;
  if (SUCCEEDED(hr)) hr = op->SetOperationFlags(kFlags);
  if (SUCCEEDED(hr)) hr = op->Advise(&sink, &cookie);
  if (SUCCEEDED(hr)) {
    for (const std::string& path : paths) {
      Released<IShellItem> item;
      hr = SHCreateItemFromParsingName(shell_path(path).c_str(), nullptr, IID_PPV_ARGS(item.out()));
      if (FAILED(hr)) {
        op->Unadvise(cookie);
        // Returning before PerformOperations means that none of the deletions queued so far is
        // carried out.
        return describe_hresult(("cannot find '" + path + "'").c_str(), hr);
      }
      hr = op->DeleteItem(item.p, nullptr);
      if (FAILED(hr)) break;
    }
    if (SUCCEEDED(hr)) hr = op->PerformOperations();
    op->Unadvise(cookie);
    // Tested before hr because the veto itself makes the operation fail or abort.
    if (sink.refused) return "no Recycle Bin can take an item; nothing is deleted for good";
    if (SUCCEEDED(hr)) {
      BOOL aborted = FALSE;
      if (SUCCEEDED(op->GetAnyOperationsAborted(&aborted)) && aborted) return "the move to the Recycle Bin was aborted";
      return std::nullopt;
    }
    if (!unsupported(hr)) return describe_hresult("cannot move to the Recycle Bin", hr);
  } else if (!unsupported(hr)) {
    return describe_hresult("cannot move to the Recycle Bin", hr);
  }

  // A shell without the file operation object: the older call, with undo
  // asked for, so that everything goes to the Recycle Bin.
  std::wstring list;
  for (const std::string& path : paths) {
    // That call, and the entries it makes, take no path beyond MAX_PATH.
    if (widen(path).size() >= MAX_PATH) return "too long for this Recycle Bin: '" + path + "'";
    // The call takes one buffer with a zero after each path and another at the end: "C:\a", zero,
    // "C:\b", zero, zero. Without the last one it would read on past the list.
    list += shell_path(path);
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  SHFILEOPSTRUCTW request{};
  request.wFunc = FO_DELETE;
  request.pFrom = list.c_str();
  request.fFlags = static_cast<FILEOP_FLAGS>(kFlags);
  const int result = SHFileOperationW(&request);
  // The call can return 0 although something was aborted, so this flag is tested first.
  if (request.fAnyOperationsAborted) return "the move to the Recycle Bin was aborted";
  if (result != 0) return describe_hresult("cannot move to the Recycle Bin", HRESULT_FROM_WIN32(result));
  return std::nullopt;
}

}  // namespace tallyroot::windows_platform
