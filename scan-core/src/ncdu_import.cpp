/*
 * Turns the JSON events of an ncdu export into a tree and checks the format's shape on the way.
 * import_ncdu connects a JsonStream to a Reader, whose stack of containers decides what each event
 * means. The members of one entry gather in entry_ and go to the RecordBuilder when the object
 * closes; build_tree later turns the finished records into the tree. The first problem found is
 * kept with its place and ends up in the outcome's failure and Dutch error text. Cancellation is
 * looked at before refills, after parsing and after the build.
 */
#include "ncdu_import.hpp"

#include <cstring>
#include <vector>

#include "ncdu_import_records.hpp"
#include "ncdu_input.hpp"
#include "scanner.hpp"

namespace tallyroot {
namespace {

using ncdu_import::Entry;
using ncdu_import::RecordBuilder;
using ncdu_import::RecordLimits;

// Where the parser is: which container, and for entries which member.
enum class Where {
  top,       // the outer array
  meta,      // the metadata object
  folder,    // a folder's array
  entry,     // an entry object
  skip,      // a value of no interest, possibly nested
};

// Receives the parser's events and keeps stack_ in step with the nesting: a start event that
// succeeds pushes one container and its end event pops it. A false return goes with a failure
// recorded in error_.
class Reader {
 public:
  Reader(JsonStream& in, const RecordLimits& limits) : in_(in), records_(limits) {}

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
  // A count key arriving here is refused whatever its value, and mtime becomes 0, so this relies
  // on the parser sending non-negative whole numbers to number_unsigned.
  bool number_integer(std::int64_t v) {
    if (where() == Where::entry) {
      if (k_ == Key::mtime) {
        entry_.mtime = 0;  // before 1970
        return scalar_value(Value::other);
      }
      if (is_count_key()) return fail(ImportProblem::negative_number, key_name());
    }
    // A negative number turns into 0 before the cast; as the first version number, -1 therefore
    // fails the check for 1 instead of wrapping to a huge value.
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
    // A fraction such as 12.5 is an error only for the members that are stored; under an unknown
    // key it is passed over.
    if (where() == Where::entry && (is_count_key() || k_ == Key::mtime))
      return fail(ImportProblem::not_whole_number, key_name());
    return scalar_value(Value::other);
  }
  bool string(std::string& v) {
    if (where() == Where::entry) {
      if (k_ == Key::name) {
        entry_.name.assign(v);
        entry_.has_name = true;
      } else if (k_ == Key::excluded) {
        // The text itself is not looked at: any string under this key marks the entry as excluded.
        entry_.excluded = true;
      }
    } else if (where() == Where::meta && k_ == Key::progname) {
      // The metadata comes before the folders in the outer array, so this is settled before the
      // first entry is handed on with it.
      from_gdu_ = v == "gdu";
    }
    return scalar_value(Value::other);
  }
  bool key(std::string& k) {
    // Keys inside skipped values leave k_ alone, and values there are not stored either, because
    // where() is then skip and not entry.
    if (where() == Where::entry || where() == Where::meta) {
      k_ = key_kind(k);
    }
    return true;
  }
  bool start_object(std::size_t) {
    switch (where()) {
      case Where::top:
        // Only the third element of the outer array may be an object.
        if (top_index_ != 2) return fail(ImportProblem::expected_number_or_folder);
        ++top_index_;
        stack_.push_back(Where::meta);
        return true;
      case Where::folder:
        // Starts from a blank entry, so that a member missing here does not keep the value of the
        // entry before.
        entry_ = Entry{};
        entry_line_ = in_.line();
        entry_column_ = in_.column();
        stack_.push_back(Where::entry);
        return true;
      default:
        // An object nested in an entry, in the metadata or in a skipped value is followed only to
        // keep the stack balanced.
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
    // where() also answers top while the stack is empty, so the outermost array has to be caught
    // before the switch, or it would be taken for a folder in the wrong position.
    if (stack_.empty()) {
      stack_.push_back(Where::top);
      return true;
    }
    switch (where()) {
      case Where::top:
        // In "[1,[" the index is 1 and a number was due; in "[1,2,[" it is 2 and the metadata was
        // due.
        if (top_index_ != 3) return fail(top_index_ < 2 ? ImportProblem::expected_number : ImportProblem::expected_metadata);
        ++top_index_;
        return open_folder();
      case Where::folder:
        // A subfolder may only follow the info object of the folder that holds it.
        if (!records_.folder_has_info()) return fail(ImportProblem::folder_starts_with_object);
        return open_folder();
      default:
        stack_.push_back(Where::skip);
        return true;
    }
  }
  bool end_array() {
    const Where w = where();
    if (w == Where::folder) {
      // Catches an empty array, which closes without any entry having described the folder.
      if (!records_.folder_has_info()) return fail(ImportProblem::folder_starts_with_object);
      stack_.pop_back();
      records_.close_folder();
      return true;
    }
    stack_.pop_back();
    // "[1,2,{}]" ends with the index at 3, so it has metadata but no folder tree.
    if (w == Where::top && top_index_ < 4) return fail(ImportProblem::no_folders);
    return true;
  }
  void syntax_error(ImportProblem what) {
    // A source that failed leaves the parser wherever it was: that is the cause.
    fail_at(in_.source_problem() != ImportProblem::none ? in_.source_problem() : what);
  }

  // The records read, or none with the failure set.
  std::optional<ScannedDir> finish(bool parsed, ImportOutcome& out) {
    // Parsing can also stop or end without a recorded problem, for instance on a cancel or on a
    // document that is a single number; no_folders then fills the gap, so that a missing result
    // comes with a failure. import_ncdu replaces it when the cause was a cancel.
    if (!parsed || error_.problem != ImportProblem::none || !records_.finished()) {
      if (error_.problem == ImportProblem::none) fail(ImportProblem::no_folders);
      out.failure = std::move(error_);
      return std::nullopt;
    }
    out.dirs = records_.dirs();
    out.denied = records_.denied();
    out.excluded = records_.excluded();
    out.excluded_bytes = records_.excluded_bytes();
    return records_.take_root();
  }
  std::string take_root_name() { return records_.take_root_name(); }

 private:
  enum class Value { number, other };
  enum class Key { other, name, asize, dsize, ino, dev, nlink, hlnkc, mtime, read_error, excluded, notreg, progname };

  // Compares by length first, and by first letter for the five-letter keys, so a key costs few
  // string comparisons. Unknown keys become other, and their values are ignored.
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
    if (top_index_ == 0 && (kind != Value::number || v != 1)) return fail(ImportProblem::not_version_1);
    if (top_index_ == 1 && kind != Value::number) return fail(ImportProblem::expected_number);
    if (top_index_ >= 2) return fail(ImportProblem::expected_folder);
    ++top_index_;
    return true;
  }

  // Where the parser is; inside an entry, where the entry began.
  bool fail_with(ImportProblem what, bool here, const char* key) {
    if (error_.problem != ImportProblem::none) return false;
    const bool entry = !here && where() == Where::entry;
    error_.problem = what;
    error_.line = entry ? entry_line_ : in_.line();
    const std::uint64_t column = entry ? entry_column_ : in_.column();
    // Columns count from 1, and 0 is reserved for problems without a place.
    error_.column = column == 0 ? 1 : column;
    if (key) error_.key = key;
    return false;
  }
  bool fail(ImportProblem what, const char* key = nullptr) { return fail_with(what, false, key); }
  // A syntax error: at the place the parser stopped.
  bool fail_at(ImportProblem what) { return fail_with(what, true, nullptr); }

  // Translates the RecordBuilder's answer into an event result: true for none, otherwise the
  // failure is recorded and the result is false.
  bool check(ImportProblem problem) {
    if (problem == ImportProblem::none) return true;
    fail(problem);
    if (problem == ImportProblem::too_large) {
      error_.line = error_.column = 0;  // about the whole file, not a place in it
      error_.limit = records_.memory_limit();
    }
    return false;
  }

  bool open_folder() {
    // The stack grows only after the records have accepted the folder, so a refusal is reported
    // with the parser still in the enclosing container.
    if (!check(records_.open_folder())) return false;
    stack_.push_back(Where::folder);
    return true;
  }

  bool finish_entry() { return check(records_.add_entry(entry_, from_gdu_)); }

  JsonStream& in_;
  RecordBuilder records_;
  std::vector<Where> stack_;
  Entry entry_;
  Key k_ = Key::other;
  std::uint64_t entry_line_ = 0, entry_column_ = 0;  // where the current entry began
  // Position of the next element in the outer array: 0 and 1 are the version numbers, 2 the
  // metadata, 3 the scanned folder, and 4 means that all of them were seen.
  int top_index_ = 0;
  bool from_gdu_ = false;
  ImportError error_;
};

// Without a cancel flag the answer is false. Relaxed order is enough because the flag guards no
// other data.
bool cancelled(const ImportOptions& options) {
  return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// Expects out.failure to be filled in already, as the text is made from it.
ImportOutcome failed(ImportOutcome out) {
  out.tree.reset();
  out.error = import_error_text(out.failure, TextLanguage::dutch);
  return out;
}

}  // namespace

ImportOutcome import_ncdu(const ImportSource& source, const ImportOptions& options) {
  ImportOutcome out;
  // Asked before every refill: a cancelled import reads no further.
  bool stopped = false;
  const ImportSource checked = [&](char* buffer, std::size_t capacity) -> long {
    if (cancelled(options)) {
      // The parser sees -1 as a read error; this flag lets the code below tell a cancel from a
      // real one.
      stopped = true;
      return -1;
    }
    return source(buffer, capacity);
  };
  // Declared outside the try block because they outlive the stream and the reader, which are gone
  // before the tree is built.
  std::optional<ScannedDir> records;
  std::string root_name;
  try {
    JsonStream in(options.cancel ? checked : source, options.max_depth + 8);
    const RecordLimits limits{options.apparent, options.max_entries, options.max_depth,
                              options.max_memory != 0 ? options.max_memory : import_memory_share()};
    Reader reader(in, limits);
    const bool parsed = in.parse(reader);
    records = reader.finish(parsed && !stopped, out);
    root_name = reader.take_root_name();
  } catch (const std::bad_alloc&) {
    out.failure.problem = ImportProblem::out_of_memory;
    return failed(std::move(out));
  }
  // The second test catches a cancel that came after the last refill. When parsing failed by
  // itself and no refill was refused, its own error is kept.
  if (stopped || (records && cancelled(options))) {
    if (records) discard(std::move(*records));
    out.cancelled = true;
    // Clears the read error or no_folders that the interrupted parse left behind.
    out.failure = {};
    out.failure.problem = ImportProblem::cancelled;
    return failed(std::move(out));
  }
  if (!records) return failed(std::move(out));
  try {
    out.tree = build_tree(std::move(*records), std::move(root_name), options.apparent);
    if (out.excluded > 0) {
      auto left_out = std::make_shared<ExcludedEntries>();
      // Only the totals are set, with no list of single entries, so a later export_ncdu of this
      // tree has no excluded entries to write from here.
      left_out->count = out.excluded;
      left_out->bytes = out.excluded_bytes;
      out.tree->excluded = std::move(left_out);
    }
  } catch (const std::bad_alloc&) {
    out.failure.problem = ImportProblem::out_of_memory;
    return failed(std::move(out));
  }
  // A cancel during the build still wins: the caller has moved on.
  if (cancelled(options)) {
    out.cancelled = true;
    out.failure = {};
    out.failure.problem = ImportProblem::cancelled;
    // The finished tree is dropped here too, so a cancelled outcome carries none.
    return failed(std::move(out));
  }
  return out;
}

}  // namespace tallyroot
