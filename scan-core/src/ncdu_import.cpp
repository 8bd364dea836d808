#include "ncdu_import.hpp"

#include <cstring>
#include <map>
#include <vector>

#include "ncdu_input.hpp"
#include "scanner.hpp"

namespace tallyroot {
namespace {

// One entry object being read: a file, or the first element of a folder.
struct Entry {
  std::string name;
  bool has_name = false;
  std::uint64_t asize = 0, dsize = 0, ino = 0, dev = 0, nlink = 0;
  bool has_dev = false, hlnkc = false, has_ino = false, read_error = false, excluded = false;
  bool has_size = false;
  std::int64_t mtime = 0;
};

struct Folder {
  ScannedDir rec;
  std::string file_names, dir_names;
  std::string name;
  std::uint64_t dev = 0;
  bool has_info = false;
};

// Where the parser is: which container, and for entries which member.
enum class Where {
  top,       // the outer array
  meta,      // the metadata object
  folder,    // a folder's array
  entry,     // an entry object
  skip,      // a value of no interest, possibly nested
};

class Reader {
 public:
  Reader(JsonStream& in, const ImportOptions& options) : in_(in), opt_(options) {}

  // --- the parser's events
  bool null() { return scalar_value(Value::other); }
  bool boolean(bool v) {
    if (where() == Where::entry) {
      if (k_ == Key::hlnkc) entry_.hlnkc = v;
      else if (k_ == Key::read_error) entry_.read_error = v;
      else if (k_ == Key::notreg) {}
    }
    return scalar_value(Value::other);
  }
  bool number_integer(std::int64_t v) {
    if (where() == Where::entry) {
      if (k_ == Key::mtime) {
        entry_.mtime = 0;  // before 1970
        return scalar_value(Value::other);
      }
      if (is_count_key()) return fail(std::string("negatief getal bij \"") + key_name() + "\"");
    }
    return scalar_value(Value::number, static_cast<std::uint64_t>(v < 0 ? 0 : v));
  }
  bool number_unsigned(std::uint64_t v) {
    if (where() == Where::entry) {
      if (k_ == Key::asize) entry_.asize = v, entry_.has_size = true;
      else if (k_ == Key::dsize) entry_.dsize = v, entry_.has_size = true;
      else if (k_ == Key::ino) entry_.ino = v, entry_.has_ino = true;
      else if (k_ == Key::dev) entry_.dev = v, entry_.has_dev = true;
      else if (k_ == Key::nlink) entry_.nlink = v;
      else if (k_ == Key::mtime) entry_.mtime = v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    return scalar_value(Value::number, v);
  }
  bool number_float(double, const std::string&) {
    if (where() == Where::entry && (is_count_key() || k_ == Key::mtime))
      return fail(std::string("geen geheel getal bij \"") + key_name() + "\"");
    return scalar_value(Value::other);
  }
  bool string(std::string& v) {
    if (where() == Where::entry) {
      if (k_ == Key::name) {
        entry_.name.assign(v);
        entry_.has_name = true;
      } else if (k_ == Key::excluded) {
        entry_.excluded = true;
      }
    } else if (where() == Where::meta && k_ == Key::progname) {
      from_gdu_ = v == "gdu";
    }
    return scalar_value(Value::other);
  }
  bool key(std::string& k) {
    if (where() == Where::entry || where() == Where::meta) {
      k_ = key_kind(k);
    }
    return true;
  }
  bool start_object(std::size_t) {
    switch (where()) {
      case Where::top:
        if (top_index_ != 2) return fail("verwachtte een getal of een map");
        ++top_index_;
        stack_.push_back(Where::meta);
        return true;
      case Where::folder:
        entry_ = Entry{};
        entry_line_ = in_.line();
        entry_column_ = in_.column();
        stack_.push_back(Where::entry);
        return true;
      default:
        stack_.push_back(Where::skip);
        return true;
    }
  }
  bool end_object() {
    const Where w = where();
    if (w == Where::entry) {
      const bool ok = finish_entry();  // still placed at the entry
      stack_.pop_back();
      entry_line_ = 0;
      return ok;
    }
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (stack_.empty()) {
      stack_.push_back(Where::top);
      return true;
    }
    switch (where()) {
      case Where::top:
        if (top_index_ != 3) return fail(top_index_ < 2 ? "verwachtte een getal" : "verwachtte de metagegevens");
        ++top_index_;
        return open_folder();
      case Where::folder:
        if (!folders_.back().has_info) return fail("een map begint met een object");
        return open_folder();
      default:
        stack_.push_back(Where::skip);
        return true;
    }
  }
  bool end_array() {
    const Where w = where();
    if (w == Where::folder) {
      if (!folders_.back().has_info) return fail("een map begint met een object");
      close_folder();
      return true;
    }
    stack_.pop_back();
    if (w == Where::top && top_index_ < 4) return fail("geen mappen in het bestand");
    return true;
  }
  void syntax_error(const char* what) {
    if (in_.read_failed()) {
      fail_at("het bestand kon niet verder gelezen worden");
      return;
    }
    fail_at(what);
  }

  ImportOutcome finish(bool parsed) {
    ImportOutcome out;
    if (!parsed || !error_.empty() || !root_) {
      out.error = !error_.empty() ? error_ : place() + "geen mappen in het bestand";
      for (Folder& f : folders_) discard(std::move(f.rec));
      if (root_) discard(std::move(*root_));
      return out;
    }
    out.dirs = dirs_;
    out.denied = denied_;
    out.tree = build_tree(std::move(*root_), std::move(root_name_), entries_, opt_.apparent);
    return out;
  }

 private:
  enum class Value { number, other };
  enum class Key { other, name, asize, dsize, ino, dev, nlink, hlnkc, mtime, read_error, excluded, notreg, progname };

  static Key key_kind(const std::string& k) {
    switch (k.size()) {
      case 3: return k == "ino" ? Key::ino : k == "dev" ? Key::dev : Key::other;
      case 4: return k == "name" ? Key::name : Key::other;
      case 5:
        if (k[0] == 'a') return k == "asize" ? Key::asize : Key::other;
        if (k[0] == 'd') return k == "dsize" ? Key::dsize : Key::other;
        if (k[0] == 'm') return k == "mtime" ? Key::mtime : Key::other;
        if (k[0] == 'n') return k == "nlink" ? Key::nlink : Key::other;
        return k == "hlnkc" ? Key::hlnkc : Key::other;
      case 6: return k == "notreg" ? Key::notreg : Key::other;
      case 8: return k == "excluded" ? Key::excluded : k == "progname" ? Key::progname : Key::other;
      case 10: return k == "read_error" ? Key::read_error : Key::other;
      default: return Key::other;
    }
  }

  Where where() const { return stack_.empty() ? Where::top : stack_.back(); }

  const char* key_name() const {
    switch (k_) {
      case Key::asize: return "asize";
      case Key::dsize: return "dsize";
      case Key::ino: return "ino";
      case Key::dev: return "dev";
      case Key::nlink: return "nlink";
      case Key::mtime: return "mtime";
      default: return "?";
    }
  }

  bool is_count_key() const {
    return k_ == Key::asize || k_ == Key::dsize || k_ == Key::ino || k_ == Key::dev || k_ == Key::nlink;
  }

  // A value directly in the outer array: the version numbers.
  bool scalar_value(Value kind, std::uint64_t v = 0) {
    if (where() != Where::top) return true;
    if (top_index_ == 0 && (kind != Value::number || v != 1)) return fail("geen ncdu-export van versie 1");
    if (top_index_ == 1 && kind != Value::number) return fail("verwachtte een getal");
    if (top_index_ >= 2) return fail("verwachtte een map");
    ++top_index_;
    return true;
  }

  // Where the parser is; inside an entry, where the entry began.
  std::string place(bool here = false) const {
    const bool entry = !here && where() == Where::entry;
    const std::uint64_t line = entry ? entry_line_ : in_.line();
    const std::uint64_t column = entry ? entry_column_ : in_.column();
    return "regel " + std::to_string(line) + ", kolom " + std::to_string(column == 0 ? 1 : column) + ": ";
  }
  bool fail(const std::string& what) {
    if (error_.empty()) error_ = place() + what;
    return false;
  }
  // A syntax error: at the place the parser stopped.
  bool fail_at(const std::string& what) {
    if (error_.empty()) error_ = place(true) + what;
    return false;
  }

  bool count_entry() {
    if (++entries_ > opt_.max_entries) return fail("te veel mappen en bestanden");
    return true;
  }

  bool open_folder() {
    if (folders_.size() >= opt_.max_depth) return fail("mappen te diep genest");
    if (!count_entry()) return false;
    folders_.emplace_back();
    stack_.push_back(Where::folder);
    ++dirs_;
    return true;
  }

  bool add_size(std::uint64_t& total, std::uint64_t v) {
    if (__builtin_add_overflow(total, v, &total)) return fail("de grootten tellen op tot meer dan 2^64");
    return true;
  }

  bool finish_entry() {
    Folder& folder = folders_.back();
    Entry& e = entry_;
    if (!e.has_name) return fail("een naam ontbreekt");
    const bool root = folders_.size() == 1 && !folder.has_info;
    if (!root && (e.name.empty() || e.name.find('/') != std::string::npos || e.name.find('\0') != std::string::npos ||
                  e.name == "." || e.name == ".."))
      return fail("ongeldige naam");
    if (root && e.name.empty()) return fail("ongeldige naam");
    if (e.name.size() > 0xFFFF) return fail("naam te lang");
    std::uint64_t size = opt_.apparent ? e.asize : e.dsize;
    std::uint64_t other = opt_.apparent ? e.dsize : e.asize;

    if (!folder.has_info) {  // the folder's own entry
      folder.has_info = true;
      folder.name = std::move(e.name);
      folder.rec.modified = e.mtime;
      folder.rec.denied = e.read_error;
      folder.dev = e.has_dev ? e.dev : (folders_.size() > 1 ? folders_[folders_.size() - 2].dev : 0);
      if (e.read_error) ++denied_;
      if (!e.has_size && from_gdu_) {
        // gdu leaves a folder's own size out and counts it as one block.
        folder.rec.own_size = folder.rec.own_other = 4096;
      } else {
        folder.rec.own_size = size;
        folder.rec.own_other = other;
      }
      return add_size(total_, folder.rec.own_size) && add_size(total_other_, folder.rec.own_other);
    }
    if (e.excluded) return true;  // left out of the scan: not counted, as ncdu does
    if (!count_entry()) return false;
    if (e.read_error && !folder.rec.denied) {
      folder.rec.denied = true;  // a file that could not be read leaves its folder incomplete
      ++denied_;
    }
    if (folder.file_names.size() + folder.dir_names.size() + e.name.size() > 0xFFFFFFFFu)
      return fail("te veel namen in één map");
    const auto index = static_cast<std::uint32_t>(folder.rec.files.size());
    if (e.hlnkc && e.has_ino) {
      const std::uint64_t dev = e.has_dev ? e.dev : folder.dev;
      // The file keeps its inode number unless another device already uses
      // the number; then it gets one of its own above all real ones.
      auto [it, added] = inodes_.try_emplace({dev, e.ino}, LinkedFileSizes{e.ino, size, other});
      if (added) {
        auto [first, fresh] = inode_devices_.try_emplace(e.ino, dev);
        if (!fresh && first->second != dev) it->second.inode = (std::uint64_t{1} << 63) + inodes_.size();
      }
      // All names of one file have its size. A file that gives them different
      // sizes counts what its first name says, whichever name carries it in
      // the tree, so the total does not hang on the order of the names.
      size = it->second.size;
      other = it->second.other;
      if (added && !add_size(total_, size)) return false;
      const auto links = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.nlink == 0 ? 2 : e.nlink, UINT32_MAX));
      folder.rec.links.push_back({it->second.inode, index, links, false});
    } else if (!add_size(total_, size)) {
      return false;
    }
    if (!add_size(total_other_, other)) return false;
    const std::uint32_t packed = pack_other(other, opt_.apparent);
    if (packed == kWideOther) folder.rec.wide_other.push_back({index, other});
    folder.rec.other.push_back(packed);
    folder.rec.files.emplace_back(size, e.mtime, static_cast<std::uint16_t>(e.name.size()), false);
    folder.file_names += e.name;
    return true;
  }

  void close_folder() {
    stack_.pop_back();
    Folder f = std::move(folders_.back());
    folders_.pop_back();
    const std::size_t file_bytes = f.file_names.size();
    const std::size_t all = file_bytes + f.dir_names.size();
    if (all > 0) {
      f.rec.names.reset(new char[all]);
      std::memcpy(f.rec.names.get(), f.file_names.data(), file_bytes);
      std::memcpy(f.rec.names.get() + file_bytes, f.dir_names.data(), f.dir_names.size());
    }
    for (ScannedDir& sub : f.rec.subdirs) sub.name_offset += static_cast<std::uint32_t>(file_bytes);
    if (folders_.empty()) {
      root_name_ = std::move(f.name);
      root_.emplace(std::move(f.rec));
      return;
    }
    Folder& parent = folders_.back();
    f.rec.name_offset = static_cast<std::uint32_t>(parent.dir_names.size());
    f.rec.name_length = static_cast<std::uint16_t>(f.name.size());
    parent.dir_names += f.name;
    parent.rec.subdirs.push_back(std::move(f.rec));
  }

  JsonStream& in_;
  const ImportOptions& opt_;
  std::vector<Where> stack_;
  std::vector<Folder> folders_;
  std::optional<ScannedDir> root_;
  std::string root_name_;
  Entry entry_;
  Key k_ = Key::other;
  std::uint64_t entry_line_ = 0, entry_column_ = 0;  // where the current entry began
  int top_index_ = 0;
  bool from_gdu_ = false;
  std::uint64_t entries_ = 0, dirs_ = 0, denied_ = 0, total_ = 0, total_other_ = 0;
  // A hard-linked file, by the first of its names read: its number in the
  // tree, and its sizes in the tree's measure and in the other.
  struct LinkedFileSizes {
    std::uint64_t inode = 0, size = 0, other = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, LinkedFileSizes> inodes_;  // by (dev, ino)
  std::map<std::uint64_t, std::uint64_t> inode_devices_;                     // ino to the first device using it
  std::string error_;
};

}  // namespace

ImportOutcome import_ncdu(const ImportSource& source, const ImportOptions& options) {
  bool stopped = false;
  const ImportSource watched = [&](char* buffer, std::size_t capacity) -> long {
    if (options.cancel && options.cancel->load()) {
      stopped = true;
      return -1;
    }
    return source(buffer, capacity);
  };
  JsonStream in(watched, options.max_depth + 8);
  Reader reader(in, options);
  bool parsed = false;
  try {
    parsed = in.parse(reader);
  } catch (const std::bad_alloc&) {
    ImportOutcome out;
    out.error = "te weinig geheugen";
    return out;
  }
  ImportOutcome out = reader.finish(parsed);
  if (stopped) {
    out = ImportOutcome{};
    out.cancelled = true;
    out.error = "afgebroken";
  }
  return out;
}

}  // namespace tallyroot
