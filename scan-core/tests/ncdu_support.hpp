#pragma once
// Helpers of the ncdu format tests: a tree as comparable text, and exports
// to a string.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ncdu_export.hpp"
#include "ncdu_import.hpp"
#include "queries.hpp"
#include "scanner.hpp"
#include "tree.hpp"

namespace tallyroot::testing {

// One line per attached node, ordered by path: kind, both measures, time,
// denied mark, and for a linked name the first path of its file.
inline std::string describe(const Tree& t) {
  std::map<std::string, std::string> lines;
  std::map<std::uint64_t, std::string> first_of_inode;
  std::vector<std::pair<NodeId, std::string>> stack{{0, std::string(t.name(0))}};
  std::vector<std::pair<NodeId, std::string>> order;
  while (!stack.empty()) {
    auto [id, path] = stack.back();
    stack.pop_back();
    order.push_back({id, path});
    for (NodeId c : t.children(id)) stack.push_back({c, path + "/" + std::string(t.name(c))});
  }
  for (const auto& [id, path] : order)
    if (const LinkedName* l = t.linked(id)) {
      auto [it, added] = first_of_inode.try_emplace(l->inode, path);
      if (!added && path < it->second) it->second = path;
    }
  for (const auto& [id, path] : order) {
    const Node& n = t.node(id);
    const std::uint64_t mine = n.is_folder() ? n.size : t.file_size(id);
    std::string line = (n.is_folder() ? "D " : "F ") + std::to_string(mine) + " " + std::to_string(t.other_size(id)) +
                       " t" + std::to_string(n.modified);
    if (n.flags & kDenied) line += " denied";
    if (const LinkedName* l = t.linked(id)) line += " link:" + first_of_inode[l->inode];
    lines[path] = line;
  }
  std::string out;
  for (const auto& [path, line] : lines) out += path + " " + line + "\n";
  return out;
}

// Scans `path` for disk usage, then for the apparent size: both trees, or
// none (with a test failure) when a scan gives no tree.
inline std::vector<Tree> scan_both_measures(const std::string& path) {
  std::vector<Tree> trees;
  for (const bool apparent : {false, true}) {
    ScanState state;
    state.apparent = apparent;
    ScanOutcome scanned = scan_path(path, state);
    if (!scanned.tree) {
      ADD_FAILURE() << "no tree from scanning " << path;
      return {};
    }
    trees.push_back(std::move(*scanned.tree));
  }
  return trees;
}

inline std::string export_text(const Tree& t, std::int64_t timestamp = 1700000000) {
  std::string out;
  export_ncdu(t, {"test", timestamp}, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

}  // namespace tallyroot::testing
