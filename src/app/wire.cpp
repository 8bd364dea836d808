/*
 * Appends records to the caller's string as compact JSON, so the order of the statements is the
 * order of the keys. Names and paths go through write_string, which picks between a plain copy,
 * escaping and lossy conversion; lists go through write_array, which takes the writer of one
 * element as an argument. No writer clears the string, so records nest by calling one writer
 * inside another. Commas, quotes and braces sit in the literals around the values, and a key that
 * is added or moved has to keep them balanced.
 */
#include "app/wire.hpp"

#include <charconv>

#include "app/drives.hpp"
#include "app/scan_job.hpp"
#include "app/trash_ops.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Copies each stretch that needs no escaping in one append and breaks it at an escaped byte. For
// a, newline, b: at i = 1 the pending a is appended, run becomes 2, the escape follows, and the
// append after the loop adds b. Bytes from 0x80 up pass unchanged, so the text must already be
// valid UTF-8.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the pending stretch that needs no escaping
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Just the remaining control characters get here, so c is below 0x20 and two hex digits
        // are enough: 0x1f ends in "1f".
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// Leaves out the braces, so that append_view_node can add its own keys to the same object.
void write_item_fields(std::string& out, const Item& item) {
  out += "\"id\":";
  write_uint(out, item.id);
  out += ",\"name\":";
  write_string(out, item.name);
  out += ",\"size\":";
  write_uint(out, item.size);
  out += ",\"files\":";
  write_uint(out, item.files);
  out += ",\"isDir\":";
  write_bool(out, item.is_dir);
  // The category's key goes out unescaped between literal quotes, so category_key must return text
  // that needs no escaping.
  out += ",\"category\":\"";
  out += category_key(item.category);
  out += "\",\"modified\":";
  write_int(out, item.modified);
  out += ",\"cloud\":";
  write_bool(out, item.cloud);
  out += ",\"denied\":";
  write_bool(out, item.denied);
  out += ",\"hasChildren\":";
  write_bool(out, item.has_children);
}

}  // namespace

void write_string(std::string& out, std::string_view raw) {
  out += '"';
  // Most names are plain ASCII that needs no escaping: one check, one copy.
  bool plain = true;
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    plain &= c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  }
  if (plain) {
    out.append(raw);
  } else if (is_valid_utf8(raw)) {
    append_escaped(out, raw);
  } else {
    // The conversion comes first because append_escaped copies high bytes as they are.
    append_escaped(out, to_utf8_lossy(raw));
  }
  out += '"';
}

void write_uint(std::string& out, std::uint64_t value) {
  // The longest values take 20 characters, 2^64 - 1 here and a minus sign with 19 digits in
  // write_int, so to_chars cannot run out of room and its error code is not read.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

void write_int(std::string& out, std::int64_t value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_item(std::string& out, const Item& item) {
  out += '{';
  write_item_fields(out, item);
  out += '}';
}

void write_items(std::string& out, const std::vector<Item>& items) {
  // 192 bytes per item is an estimate that spares reallocations; the string still grows when names
  // are longer.
  out.reserve(out.size() + items.size() * 192 + 2);
  write_array(out, items, write_item);
}

namespace {

std::size_t count_view_nodes(const ViewNode& node) {
  std::size_t n = 1;
  for (const ViewNode& c : node.children) n += count_view_nodes(c);
  return n;
}

// The slice is at most eight levels deep, so the recursion is bounded.
void append_view_node(std::string& out, const ViewNode& node) {
  out += '{';
  write_item_fields(out, node.item);
  out += ",\"children\":";
  // Passing this function as the element writer makes the JSON nest as the slice does; a node
  // without children gets an empty array.
  write_array(out, node.children, append_view_node);
  out += ",\"restSize\":";
  write_uint(out, node.rest_size);
  out += ",\"restCount\":";
  write_uint(out, node.rest_count);
  out += '}';
}

}  // namespace

void write_view_node(std::string& out, const ViewNode& node) {
  // One reserve at the outermost node covers the whole slice. The recursion runs in
  // append_view_node, as recursing here would count every subtree again at each level.
  out.reserve(out.size() + count_view_nodes(node) * 240);
  append_view_node(out, node);
}

void write_crumbs(std::string& out, const std::vector<Crumb>& crumbs) {
  write_array(out, crumbs, [](std::string& o, const Crumb& crumb) {
    o += "{\"id\":";
    write_uint(o, crumb.id);
    o += ",\"name\":";
    write_string(o, crumb.name);
    o += '}';
  });
}

// The totals are bare numbers without keys, so their position alone tells a reader which category
// each belongs to.
void write_totals(std::string& out, const CategoryTotals& totals) { write_array(out, totals, write_uint); }

void write_drive(std::string& out, const Drive& drive) {
  out += "{\"path\":";
  write_string(out, drive.path);
  out += ",\"label\":";
  write_string(out, drive.label);
  out += ",\"total\":";
  write_uint(out, drive.total);
  out += ",\"free\":";
  write_uint(out, drive.free);
  out += ",\"used\":";
  write_uint(out, drive.used);
  out += ",\"reserved\":";
  write_uint(out, drive.reserved);
  out += ",\"removable\":";
  write_bool(out, drive.removable);
  out += '}';
}

void write_drives(std::string& out, const std::vector<Drive>& drives) { write_array(out, drives, write_drive); }

void write_trash_result(std::string& out, const TrashResult& result) {
  out += "{\"count\":";
  write_uint(out, result.count);
  out += ",\"freed\":";
  write_uint(out, result.freed);
  out += ",\"skipped\":";
  write_array(out, result.skipped, write_string);
  out += ",\"staysOnDisk\":";
  write_bool(out, result.stays_on_disk);
  out += '}';
}

void write_progress(std::string& out, const ProgressSnapshot& progress) {
  out += "{\"files\":";
  write_uint(out, progress.files);
  out += ",\"dirs\":";
  write_uint(out, progress.dirs);
  out += ",\"bytes\":";
  write_uint(out, progress.bytes);
  out += ",\"denied\":";
  write_uint(out, progress.denied);
  out += ",\"current\":";
  write_string(out, progress.current);
  out += '}';
}

void write_scan_done(std::string& out, const ScanDone& done) {
  // The root's id is the constant 0 in this text, not a field of ScanDone.
  out += "{\"rootId\":0,\"path\":";
  write_string(out, done.path);
  out += ",\"size\":";
  write_uint(out, done.size);
  out += ",\"files\":";
  write_uint(out, done.files);
  out += ",\"dirs\":";
  write_uint(out, done.dirs);
  out += ",\"denied\":";
  write_uint(out, done.denied);
  out += ",\"elapsedMs\":";
  write_uint(out, done.elapsed_ms);
  out += ",\"scanId\":";
  write_uint(out, done.scan_id);
  out += ",\"measure\":\"";
  out += measure_name(done.apparent);
  // Both literals begin with the quote that closes the measure's name.
  out += done.read_only ? "\",\"readOnly\":true" : "\",\"readOnly\":false";
  // Without this record the key is left out altogether, not written as null.
  if (done.excluded) {
    out += ",\"excluded\":{\"entries\":";
    write_uint(out, done.excluded->count);
    out += ",\"bytes\":";
    write_uint(out, done.excluded->bytes);
    out += ",\"patterns\":";
    write_array(out, done.excluded->patterns, [](std::string& o, const std::string& p) { write_string(o, p); });
    out += ",\"caches\":";
    write_bool(out, done.excluded->caches);
    out += '}';
  }
  out += '}';
}

void write_folder_listing(std::string& out, const FolderListing& listing) {
  out += "{\"path\":";
  write_string(out, listing.path);
  out += ",\"folders\":";
  write_array(out, listing.folders, [](std::string& o, const Subfolder& folder) {
    o += "{\"name\":";
    write_string(o, folder.name);
    o += ",\"link\":";
    write_bool(o, folder.link);
    o += ",\"exact\":";
    // Tests the raw name, because the written one is valid UTF-8 in either case and no longer
    // shows that bytes were replaced.
    write_bool(o, is_valid_utf8(folder.name));
    o += '}';
  });
  // An absent list drops the key, while an empty one is written as [], so the two stay distinct.
  if (listing.files) {
    out += ",\"files\":";
    write_array(out, *listing.files, [](std::string& o, const ListedFile& file) {
      o += "{\"name\":";
      write_string(o, file.name);
      o += ",\"exact\":";
      write_bool(o, is_valid_utf8(file.name));
      o += '}';
    });
  }
  out += ",\"more\":";
  write_bool(out, listing.more);
  out += '}';
}

}  // namespace tallyroot
