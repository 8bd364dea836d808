// The walk of very deep subtrees: one thread, an explicit stack, one path
// string that grows and shrinks with the stack, and folders opened relative
// to their parent. Only one folder is held open between steps (the
// "cursor"); to go back up to a folder with subfolders still to visit, the
// walk opens the cursor's ancestor and checks that it is still the same
// folder, or opens that folder by its path when it is not.

#include <chrono>
#include <string>
#include <vector>

#include "path_join.hpp"
#include "walk.hpp"

namespace tallyroot {
namespace {

// Paths up to this long become the current folder for every folder entered;
// longer ones at most every few milliseconds, since each time the whole path
// is copied.
constexpr std::size_t kCheapPathBytes = 4096;
constexpr auto kCurrentEvery = std::chrono::milliseconds(10);

class DeepWalk {
 public:
  DeepWalk(WalkContext& ctx, const std::string& path, unsigned level) : ctx_(ctx), path_(path), level_(level) {}
  ~DeepWalk() { close_folder(cursor_); }
  DeepWalk(const DeepWalk&) = delete;
  DeepWalk& operator=(const DeepWalk&) = delete;

  void run(ScannedDir& top, const char* key, std::uint64_t device, MountPoints::Place place, bool follow_link) {
    if (!begin()) return;
    enter(top, open_folder(path_, follow_link), key, device, place);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.next == f.pending.size()) {
        stack_.pop_back();
        continue;
      }
      const std::size_t level = stack_.size() - 1;
      const std::size_t i = f.next++;
      const PendingDir p = f.pending[i];
      const MountPoints::Place sub_place = f.places.empty() ? MountPoints::kNone : f.places[i];
      ScannedDir& sub = f.rec->subdirs[i];
      sub.name_offset = p.name_offset;
      sub.name_length = p.name_length;
      sub.modified = p.modified;
      sub.own_size = p.own_size;
      sub.own_other = p.own_other;
      name_.assign(f.rec->names.get() + p.name_offset, p.name_length);
      const char* key = f.rec->names.get() + p.name_offset;
      const int parent = folder_at(level);
      path_.resize(f.path_length);
      join_path(path_, name_);
      if (!begin()) continue;
      // `f` is not used past this point: entering may grow the stack.
      enter(sub, parent >= 0 ? open_subfolder(parent, name_.c_str()) : open_folder(path_, false), key, p.device,
            sub_place);
    }
  }

 private:
  struct Frame {
    ScannedDir* rec;
    std::vector<PendingDir> pending;
    std::vector<MountPoints::Place> places;
    std::size_t next = 0;
    std::size_t path_length = 0;
    bool identified = false;
    FolderIdentity identity;
  };

  // As begin_folder, with the current path copied less often when it is long.
  bool begin() {
    if (ctx_.stopped()) return false;
    ctx_.state.dirs.fetch_add(1, std::memory_order_relaxed);
    if (path_.size() <= kCheapPathBytes) {
      ctx_.state.set_current(path_);
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_current_ >= kCurrentEvery) {
        ctx_.state.set_current(path_);
        last_current_ = now;
      }
    }
    ctx_.check_entries();
    return true;
  }

  // Lists the open folder `folder` (-1: it could not be opened) into `rec`.
  // A folder with subfolders goes on the stack and becomes the cursor;
  // any other is closed at once.
  void enter(ScannedDir& rec, int folder, const char* key, std::uint64_t device, MountPoints::Place place) {
    Listing& l = thread_listing();
    l.apparent = ctx_.state.apparent;
    list_open_folder(folder, device, l);
    Frame frame{&rec, {}, {}, 0, path_.size(), false, {}};
    const FolderAt at{path_, key, level_ + static_cast<unsigned>(stack_.size())};
    if (!take_listing(ctx_, at, l, place, rec, frame.pending, frame.places) || frame.pending.empty()) {
      close_folder(folder);
      return;
    }
    frame.identified = identify(folder, frame.identity);
    stack_.push_back(std::move(frame));
    close_folder(cursor_);
    cursor_ = folder;
    cursor_level_ = stack_.size() - 1;
  }

  // The open folder of the stack's frame at `level`, made the cursor; -1 when
  // it cannot be opened any more.
  int folder_at(std::size_t level) {
    if (cursor_level_ == level) return cursor_;
    const Frame& f = stack_[level];
    int folder = -1;
    if (cursor_ >= 0 && cursor_level_ > level && f.identified) {
      folder = open_ancestor(cursor_, cursor_level_ - level);
      FolderIdentity now;
      if (folder >= 0 && !(identify(folder, now) && now == f.identity)) {
        close_folder(folder);  // moved away meanwhile
        folder = -1;
      }
    }
    if (folder < 0) folder = open_folder(path_.substr(0, f.path_length), false);
    close_folder(cursor_);
    cursor_ = folder;
    cursor_level_ = level;
    return folder;
  }

  WalkContext& ctx_;
  std::string path_;
  std::string name_;
  unsigned level_;  // of the folder the walk starts at
  std::vector<Frame> stack_;
  int cursor_ = -1;
  std::size_t cursor_level_ = SIZE_MAX;
  std::chrono::steady_clock::time_point last_current_{};
};

}  // namespace

void walk_deep(WalkContext& ctx, ScannedDir& top, const std::string& path, const FolderAt& at, std::uint64_t device,
               MountPoints::Place place, bool follow_link) {
  DeepWalk(ctx, path, at.level).run(top, at.key, device, place, follow_link);
}

}  // namespace tallyroot
