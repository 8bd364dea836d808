#include "ncdu_export.hpp"

#include "largest_index.hpp"

#include <charconv>
#include <vector>

namespace tallyroot {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The members of one entry after its name.
void append_info(std::string& out, const Tree& tree, NodeId id) {
  const Node& n = tree.node(id);
  std::uint64_t size = 0, other = 0;
  if (n.is_folder()) {
    size = tree.own_size(id);
    other = tree.other_size(id);
  } else {
    size = tree.file_size(id);
    other = tree.other_size(id);
  }
  const std::uint64_t asize = tree.apparent() ? size : other;
  const std::uint64_t dsize = tree.apparent() ? other : size;
  if (asize != 0) {
    out += ",\"asize\":";
    append_uint(out, asize);
  }
  if (dsize != 0) {
    out += ",\"dsize\":";
    append_uint(out, dsize);
  }
  if (const LinkedName* l = tree.linked(id)) {
    out += ",\"ino\":";
    append_uint(out, l->inode);
    out += ",\"hlnkc\":true,\"nlink\":";
    append_uint(out, l->links);
  }
  out += ",\"mtime\":";
  append_int(out, n.modified);
  if (n.is_folder() && (n.flags & kDenied)) out += ",\"read_error\":true";
  out += '}';
}

void append_entry_start(std::string& out, const Tree& tree, NodeId id) {
  out += "{\"name\":";
  append_ncdu_string(out, tree.name(id));
  append_info(out, tree, id);
}

// An entry the scan left out, as ncdu writes one: an info object marked
// "excluded":"pattern", with what was known of it when it was listed.
void append_excluded(std::string& out, const ExcludedEntry& e, bool apparent) {
  out += ",\n{\"name\":";
  append_ncdu_string(out, e.name);
  const std::uint64_t asize = apparent ? e.size : e.other;
  const std::uint64_t dsize = apparent ? e.other : e.size;
  if (asize != 0) {
    out += ",\"asize\":";
    append_uint(out, asize);
  }
  if (dsize != 0) {
    out += ",\"dsize\":";
    append_uint(out, dsize);
  }
  out += ",\"mtime\":";
  append_int(out, e.modified);
  out += ",\"excluded\":\"pattern\"}";
}

// Writes the left-out entries of the folder `id`; `next` walks the list,
// which is ordered by folder as the ids are.
void append_excluded_of(std::string& out, const Tree& tree, NodeId id, std::size_t& next) {
  if (!tree.excluded) return;
  const std::vector<ExcludedEntry>& all = tree.excluded->entries;
  while (next < all.size() && all[next].parent < id) ++next;  // below a removed folder
  for (; next < all.size() && all[next].parent == id; ++next) append_excluded(out, all[next], tree.apparent());
}

}  // namespace

void append_ncdu_string(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    out.append(name.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(name.data() + plain, name.size() - plain);
  out += '"';
}

bool export_ncdu(const Tree& tree, const ExportHeader& header, const ExportSink& sink) {
  std::string out;
  out.reserve(kFlushBytes + 4096);
  out += "[1,2,{\"progname\":\"tallyroot\",\"progver\":";
  append_ncdu_string(out, header.progver);
  out += ",\"timestamp\":";
  append_int(out, header.timestamp);
  out += "},\n";
  if (tree.size() == 0) return false;

  // The nodes in id order, which is the tree's pre-order (each folder's
  // files, then its subfolders) as it was built. A file read back therefore
  // builds the same ids, and so the same choice of which name of a
  // hard-linked file carries its size. `open` holds the folders not yet
  // closed, innermost last; a moved node is left out with all below it.
  std::vector<NodeId> open{0};
  std::size_t next_excluded = 0;
  out += '[';
  append_entry_start(out, tree, 0);
  append_excluded_of(out, tree, 0, next_excluded);
  for (NodeId id = 1; id < tree.size();) {
    const Node& n = tree.node(id);
    if (n.is_removed()) {
      id = subtree_end(tree, id);
      continue;
    }
    while (!open.empty() && open.back() != n.parent) {
      out += ']';
      open.pop_back();
    }
    if (open.empty()) return false;  // not in pre-order: no tree this export can write
    out += ",\n";
    if (n.is_folder()) {
      out += '[';
      append_entry_start(out, tree, id);
      append_excluded_of(out, tree, id, next_excluded);
      open.push_back(id);
    } else {
      append_entry_start(out, tree, id);
    }
    ++id;
    if (out.size() >= kFlushBytes) {
      if (!sink(out)) return false;
      out.clear();
    }
  }
  out.append(open.size(), ']');
  out += "]\n";
  return sink(out);
}

}  // namespace tallyroot
