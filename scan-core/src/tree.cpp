#include "tree.hpp"

#include <algorithm>
#include <cstring>

namespace tallyroot {

Category dominant_category(const CategoryTotals& totals) noexcept {
  std::size_t best = static_cast<std::size_t>(Category::other);
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    if (totals[i] > totals[best]) best = i;
  return static_cast<Category>(best);
}

CategoryTotals Tree::totals(NodeId id) const noexcept {
  const Node& n = nodes_[id];
  if (n.is_folder()) return folders_[n.folder].totals;
  CategoryTotals t{};
  t[n.category] = n.size;
  return t;
}

std::size_t Tree::memory_bytes() const noexcept {
  return nodes_.capacity() * sizeof(Node) + child_pool_.capacity() * sizeof(NodeId) +
         folders_.capacity() * sizeof(FolderData) +
         name_chunks_.capacity() * sizeof(std::unique_ptr<char[]>) + name_bytes_;
}

class TreeBuilder {
 public:
  TreeBuilder(Tree& tree) : t_(tree) {}

  void run(ScannedDir&& root, std::string root_name) {
    auto chars = std::make_unique<char[]>(root_name.size() + 1);
    std::memcpy(chars.get(), root_name.data(), root_name.size());
    t_.root_name_ = std::move(chars);
    enter(root, t_.root_name_.get(),
          static_cast<std::uint16_t>(std::min<std::size_t>(root_name.size(), 0xFFFF)), kNoNode);
    // Depth-first with an explicit stack, so that the depth of the folder tree
    // never turns into depth of the native call stack.
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.next_sub < f.rec->subdirs.size()) {
        ScannedDir& sub = f.rec->subdirs[f.next_sub++];
        const char* name = f.names + sub.name_offset;
        const NodeId parent = f.id;
        t_.child_pool_[f.child_end++] = static_cast<NodeId>(t_.nodes_.size());
        enter(sub, name, sub.name_length, parent);  // may reallocate stack_: f is dead
        continue;
      }
      finish(f);
      Frame done = f;
      stack_.pop_back();
      if (!stack_.empty()) {
        Frame& up = stack_.back();
        up.size += done.size;
        up.files += done.files;
        for (std::size_t i = 0; i < kCategoryCount; ++i) up.totals[i] += done.totals[i];
      }
    }
  }

 private:
  struct Frame {
    ScannedDir* rec;
    const char* names;
    NodeId id;
    std::size_t next_sub;
    std::uint32_t child_end;
    std::uint64_t size;
    std::uint64_t files;
    CategoryTotals totals;
  };

  void enter(ScannedDir& rec, const char* name, std::uint16_t name_length, NodeId parent) {
    const auto id = static_cast<NodeId>(t_.nodes_.size());
    Node& folder = t_.nodes_.emplace_back();
    folder.name = name;
    folder.name_length = name_length;
    folder.modified = rec.modified;
    folder.parent = parent;
    folder.flags = kFolder | (rec.denied ? kDenied : 0);
    folder.folder = static_cast<std::uint32_t>(t_.folders_.size());
    t_.folders_.emplace_back();

    const std::size_t count = rec.files.size() + rec.subdirs.size();
    const auto first = static_cast<std::uint32_t>(t_.child_pool_.size());
    folder.first_child = first;
    t_.child_pool_.resize(t_.child_pool_.size() + count);

    const char* names = rec.names.get();
    if (rec.names) {
      std::size_t bytes = 0;
      for (const auto& f : rec.files) bytes += f.name_length;
      for (const auto& d : rec.subdirs) bytes += d.name_length;
      t_.name_bytes_ += bytes;
      t_.name_chunks_.push_back(std::move(rec.names));
    }

    Frame frame{&rec, names, id, 0, first, 0, 0, {}};
    for (const ScannedFile& f : rec.files) {
      const auto cat = classify_name({names + f.name_offset, f.name_length});
      const auto fid = static_cast<NodeId>(t_.nodes_.size());
      Node& file = t_.nodes_.emplace_back();
      file.name = names + f.name_offset;
      file.name_length = f.name_length;
      file.size = f.size;
      file.modified = f.modified;
      file.parent = id;
      file.flags = f.cloud ? kCloud : 0;
      file.category = static_cast<std::uint8_t>(cat);
      t_.child_pool_[frame.child_end++] = fid;
      frame.size += f.size;
      frame.files += 1;
      frame.totals[static_cast<std::size_t>(cat)] += f.size;
    }
    std::vector<ScannedFile>().swap(rec.files);
    stack_.push_back(frame);
  }

  void finish(Frame& f) {
    Node& n = t_.nodes_[f.id];
    FolderData& data = t_.folders_[n.folder];
    data.totals = f.totals;
    data.files = f.files;
    n.size = f.size;
    n.category = static_cast<std::uint8_t>(dominant_category(f.totals));
    n.child_count = f.child_end - n.first_child;
    NodeId* begin = t_.child_pool_.data() + n.first_child;
    const auto& nodes = t_.nodes_;
    std::stable_sort(begin, begin + n.child_count,
                     [&nodes](NodeId a, NodeId b) { return nodes[a].size > nodes[b].size; });
    std::vector<ScannedDir>().swap(f.rec->subdirs);
  }

  Tree& t_;
  std::vector<Frame> stack_;
};

Tree build_tree(ScannedDir&& root, std::string root_name, std::uint64_t file_count) {
  Tree tree;
  tree.nodes_.reserve(file_count + 1024);
  tree.child_pool_.reserve(file_count + 1024);
  TreeBuilder(tree).run(std::move(root), std::move(root_name));
  return tree;
}

}  // namespace tallyroot
