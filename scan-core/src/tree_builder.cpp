#include "tree.hpp"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "largest_index.hpp"
#include "saturating.hpp"
#include "task_handoff.hpp"

namespace tallyroot {

// Ids are handed out in pre-order: a folder, its files in listing order, then
// each subfolder's subtree in listing order. Once every record knows the size
// of its subtree, each subtree's ranges in the node array, the child pool and
// the folder data are known in advance, so large subtrees are built in
// parallel and small or deep ones serially, all writing into arrays sized
// exactly once.
class TreeBuilder {
 public:
  TreeBuilder(Tree& tree, FolderKeys* keys) : t_(tree), keys_(keys && !keys->empty() ? keys : nullptr) {}

  // Where a subtree's pieces go.
  struct Base {
    NodeId id;
    std::uint32_t pool;    // first child-pool slot of its lists
    std::uint32_t folder;  // first folder-data slot
    std::uint64_t names;   // first byte of its names
  };

  struct Sums {
    std::uint64_t size = 0;
    std::uint64_t files = 0;
    CategoryTotals totals{};
    std::int64_t newest = -1;  // of the files below; -1 while there is none
    void add(const Sums& o) {
      newest = std::max(newest, o.newest);
      size = saturating_add(size, o.size);
      files = saturating_add(files, o.files);
      for (std::size_t i = 0; i < kCategoryCount; ++i) totals[i] = saturating_add(totals[i], o.totals[i]);
    }
  };

  // The bytes of the names a record lists: its files' back to back, then
  // its subfolders', each where it says.
  static std::uint64_t own_name_bytes(const ScannedDir& rec) {
    std::uint64_t bytes = 0;
    for (const ScannedFile& f : rec.files) bytes += f.name_length();
    for (const ScannedDir& sub : rec.subdirs) bytes = std::max<std::uint64_t>(bytes, std::uint64_t{sub.name_offset} + sub.name_length);
    return bytes;
  }

  // Counts nodes and folders per record, post-order, without native recursion;
  // notes whether some folder has a size of its own.
  static void count(ScannedDir& root, bool& own_sizes) {
    std::vector<std::pair<ScannedDir*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
      auto [rec, expanded] = stack.back();
      if (!expanded) {
        stack.back().second = true;
        for (auto& sub : rec->subdirs) stack.push_back({&sub, false});
        continue;
      }
      stack.pop_back();
      rec->subtree_nodes = 1 + rec->files.size();
      rec->subtree_folders = 1;
      rec->subtree_links = rec->links.size();
      rec->subtree_names = own_name_bytes(*rec);
      if (rec->own_size != 0 || rec->own_other != 0) own_sizes = true;
      for (const auto& sub : rec->subdirs) {
        rec->subtree_nodes += sub.subtree_nodes;
        rec->subtree_folders += sub.subtree_folders;
        rec->subtree_links += sub.subtree_links;
        rec->subtree_names += sub.subtree_names;
      }
    }
  }

  // Gives every linked file's names their ids, marks the lowest id of each
  // file as its carrier, and fills the tree's table of linked names. Visits
  // only the records that hold links below them.
  void assign_links(ScannedDir& root) {
    struct Found {
      LinkedFile* file;
      NodeId id;
      std::uint64_t size;
    };
    std::vector<Found> found;
    found.reserve(root.subtree_links);
    std::vector<std::pair<ScannedDir*, NodeId>> stack{{&root, 0}};
    while (!stack.empty()) {
      auto [rec, id] = stack.back();
      stack.pop_back();
      for (LinkedFile& l : rec->links) found.push_back({&l, id + 1 + l.index, rec->files[l.index].size});
      NodeId next = id + 1 + static_cast<NodeId>(rec->files.size());
      for (auto& sub : rec->subdirs) {
        if (sub.subtree_links > 0) stack.push_back({&sub, next});
        next += static_cast<NodeId>(sub.subtree_nodes);
      }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
      return a.file->inode != b.file->inode ? a.file->inode < b.file->inode : a.id < b.id;
    });
    t_.links_.reserve(found.size());
    t_.link_index_.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      const bool first = i == 0 || found[i - 1].file->inode != found[i].file->inode;
      found[i].file->carries = first;
      t_.links_.push_back({found[i].file->inode, found[i].size, found[i].id, found[i].file->links, first});
      t_.link_index_.emplace_back(found[i].id, static_cast<std::uint32_t>(i));
    }
    std::sort(t_.link_index_.begin(), t_.link_index_.end());
  }

  // Marks the folders above linked names.
  void mark_link_holders() {
    for (const LinkedName& l : t_.links_) {
      for (NodeId at = t_.nodes_[l.id].parent; at != kNoNode && !(t_.nodes_[at].flags & kHoldsLinks);
           at = t_.nodes_[at].parent)
        t_.nodes_[at].flags |= kHoldsLinks;
    }
  }

  // Builds the subtree of `rec` at `base`; returns its sums.
  Sums build(ScannedDir& rec, std::uint32_t name_offset, std::uint16_t name_length, NodeId parent, Base base,
             unsigned depth) {
    constexpr std::uint64_t kParallelNodes = 8192;
    constexpr unsigned kParallelDepth = 48;
    if (rec.subtree_nodes < kParallelNodes || depth > kParallelDepth || rec.subdirs.size() < 2)
      return build_serial(rec, name_offset, name_length, parent, base);

    Frame f = enter(rec, name_offset, name_length, parent, base);
    std::vector<Sums> sums(rec.subdirs.size());
    std::vector<Base> bases(rec.subdirs.size());
    Base next = f.next;
    for (std::size_t i = 0; i < rec.subdirs.size(); ++i) {
      bases[i] = next;
      t_.child_pool_[f.child_end++] = next.id;
      next.id += static_cast<NodeId>(rec.subdirs[i].subtree_nodes);
      next.pool += static_cast<std::uint32_t>(rec.subdirs[i].subtree_nodes - 1);
      next.folder += static_cast<std::uint32_t>(rec.subdirs[i].subtree_folders);
      next.names += rec.subdirs[i].subtree_names;
    }
    tbb::task_group group;
    TaskHandoff handoff;
    for (std::size_t i = 0; i < rec.subdirs.size(); ++i) {
      group.run([&, i] {
        ScannedDir& sub = rec.subdirs[i];
        sums[i] = build(sub, sub.name_offset, sub.name_length, f.id, bases[i], depth + 1);
        handoff.task_done();
      });
    }
    group.wait();
    handoff.after_wait();
    for (const Sums& s : sums) f.sums.add(s);
    finish(f);
    return f.sums;
  }

 private:
  struct Frame {
    ScannedDir* rec;
    NodeId id;
    std::size_t next_sub;
    std::uint32_t child_end;
    Base next;  // where the next subfolder's subtree goes
    Sums sums;
  };

  // Depth-first with an explicit stack, so that the depth of the folder tree
  // never turns into depth of the native call stack.
  Sums build_serial(ScannedDir& root, std::uint32_t name_offset, std::uint16_t name_length, NodeId parent, Base base) {
    std::vector<Frame> stack;
    stack.push_back(enter(root, name_offset, name_length, parent, base));
    Sums result;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next_sub < f.rec->subdirs.size()) {
        ScannedDir& sub = f.rec->subdirs[f.next_sub++];
        const Base at = f.next;
        t_.child_pool_[f.child_end++] = at.id;
        f.next.id += static_cast<NodeId>(sub.subtree_nodes);
        f.next.pool += static_cast<std::uint32_t>(sub.subtree_nodes - 1);
        f.next.folder += static_cast<std::uint32_t>(sub.subtree_folders);
        f.next.names += sub.subtree_names;
        const NodeId id = f.id;
        stack.push_back(enter(sub, sub.name_offset, sub.name_length, id, at));  // f is dead now
        continue;
      }
      finish(f);
      const Sums done = f.sums;
      stack.pop_back();
      if (stack.empty()) {
        result = done;
      } else {
        stack.back().sums.add(done);
      }
    }
    return result;
  }

  Frame enter(ScannedDir& rec, std::uint32_t name_offset, std::uint16_t name_length, NodeId parent, Base base) {
    Node& folder = t_.nodes_[base.id];
    folder = Node{};
    folder.name_offset = name_offset;
    folder.name_length = name_length;
    folder.modified = rec.modified;
    folder.parent = parent;
    folder.flags = kFolder | (rec.denied ? kDenied : 0);
    folder.folder = base.folder;
    t_.folders_[base.folder] = FolderData{};
    t_.folders_[base.folder].first_child = base.pool;
    if (!t_.own_sizes_.empty()) t_.own_sizes_[base.folder] = {rec.own_size, rec.own_other};

    const std::unique_ptr<char[]> held = std::move(rec.names);  // given back once copied
    const char* names = held.get();
    const std::uint64_t own_names = own_name_bytes(rec);
    t_.name_start_[base.folder] = static_cast<std::uint32_t>(base.names);

    const auto lists = static_cast<std::uint32_t>(rec.files.size() + rec.subdirs.size());
    Frame frame{&rec, base.id, 0, base.pool, {}, {}};
    NodeId next_id = base.id + 1;
    std::uint32_t offset = 0;  // the files' names come first, back to back
    const LinkedFile* link = rec.links.data();
    const LinkedFile* links_end = link + rec.links.size();
    // Without the other measure in the records, both measures are taken as one.
    const bool has_other = rec.other.size() == rec.files.size();
    const bool apparent = t_.apparent_;
    for (std::size_t i = 0; i < rec.wide_other.size() && has_other; ++i) {
      std::lock_guard lock(wide_mutex_);
      t_.wide_other_.emplace_back(base.id + 1 + rec.wide_other[i].index, rec.wide_other[i].size);
    }
    std::size_t index = 0;
    for (const ScannedFile& f : rec.files) {
      const std::uint16_t length = f.name_length();
      const auto cat = classify_file({names + offset, length}, f.executable());
      const NodeId fid = next_id++;
      std::uint64_t size = f.size;
      std::uint8_t flags = f.cloud() ? kCloud : 0;
      if (link != links_end && link->index == fid - base.id - 1) {
        if (!link->carries) size = 0;
        flags |= kLinked;
        ++link;
      }
      Node& file = t_.nodes_[fid];
      file = Node{};
      file.name_offset = offset;
      file.name_length = length;
      offset += length;
      file.size = size;
      file.modified = f.modified();
      file.parent = base.id;
      file.flags = flags;
      file.category = static_cast<std::uint8_t>(cat);
      file.folder = has_other ? rec.other[index] : pack_other(f.size, apparent);
      if (!has_other && file.folder == kWideOther) {
        std::lock_guard lock(wide_mutex_);
        t_.wide_other_.emplace_back(fid, f.size);
      }
      ++index;
      t_.child_pool_[frame.child_end++] = fid;
      frame.sums.size = saturating_add(frame.sums.size, size);
      frame.sums.files += 1;  // no folder lists 2^64 files
      frame.sums.newest = std::max(frame.sums.newest, file.modified);
      std::uint64_t& slot = frame.sums.totals[static_cast<std::size_t>(cat)];
      slot = saturating_add(slot, size);
    }
    frame.sums.size = saturating_add(frame.sums.size, rec.own_size);
    std::uint64_t& other = frame.sums.totals[static_cast<std::size_t>(Category::other)];
    other = saturating_add(other, rec.own_size);
    if (own_names > 0) std::memcpy(t_.names_.data() + base.names, names, own_names);
    if (keys_) {
      // The subfolders' ids follow from the subtree sizes, as in build().
      NodeId sub_id = next_id;
      for (const ScannedDir& sub : rec.subdirs) {
        const auto it = keys_->find(names + sub.name_offset);
        if (it != keys_->end()) it->second = sub_id;
        sub_id += static_cast<NodeId>(sub.subtree_nodes);
      }
    }
    frame.next = {next_id, base.pool + lists, base.folder + 1, base.names + own_names};
    decltype(rec.files)().swap(rec.files);
    decltype(rec.links)().swap(rec.links);
    decltype(rec.other)().swap(rec.other);
    decltype(rec.wide_other)().swap(rec.wide_other);
    return frame;
  }

  void finish(Frame& f) {
    Node& n = t_.nodes_[f.id];
    FolderData& data = t_.folders_[n.folder];
    data.totals = f.sums.totals;
    data.files = f.sums.files;
    data.newest = f.sums.newest >= 0 ? f.sums.newest : n.modified;
    n.size = f.sums.size;
    n.category = static_cast<std::uint8_t>(dominant_category(f.sums.totals));
    data.child_count = f.child_end - data.first_child;
    NodeId* begin = t_.child_pool_.data() + data.first_child;
    const Node* nodes = t_.nodes_.data();
    std::stable_sort(begin, begin + data.child_count,
                     [nodes](NodeId a, NodeId b) { return nodes[a].size > nodes[b].size; });
    decltype(f.rec->subdirs)().swap(f.rec->subdirs);
  }

  Tree& t_;
  // Only looked up, and each found key's id written by the one task that
  // builds that folder: safe while subtrees are built in parallel.
  FolderKeys* keys_;
  std::mutex wide_mutex_;
};

Tree build_tree(ScannedDir&& root, std::string root_name, bool apparent, FolderKeys* keys) {
  Tree tree;
  bool own_sizes = false;
  TreeBuilder::count(root, own_sizes);
  // Left unwritten here: every element is written once as the build reaches
  // it, so pages are only taken while records are being given back.
  tree.nodes_.resize(root.subtree_nodes);
  tree.child_pool_.resize(root.subtree_nodes - 1);
  tree.folders_.resize(root.subtree_folders);
  tree.names_.resize(root.subtree_names);
  tree.name_start_.resize(root.subtree_folders + 1);
  tree.name_start_[root.subtree_folders] = static_cast<std::uint32_t>(root.subtree_names);
  if (own_sizes) tree.own_sizes_.resize(root.subtree_folders);

  auto chars = std::make_unique<char[]>(root_name.size() + 1);
  std::memcpy(chars.get(), root_name.data(), root_name.size());
  tree.root_name_ = std::move(chars);
  tree.root_name_length_ = root_name.size();
  tree.apparent_ = apparent;
  TreeBuilder builder(tree, keys);
  if (root.subtree_links > 0) builder.assign_links(root);
  const std::uint64_t names = root.subtree_names;
  builder.build(root, 0, 0, kNoNode, {0, 0, 0, 0}, 0);
  builder.mark_link_holders();
  tree.find_name_wraps(names);
  std::sort(tree.wide_other_.begin(), tree.wide_other_.end());
  index_files_by_size(tree);
  return tree;
}

}  // namespace tallyroot
