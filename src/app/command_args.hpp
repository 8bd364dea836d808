#pragma once
// The arguments of a bridge command as a record of its own. A record lists
// its fields, in the order they are read, in one member template:
//
//   template <typename Fields> void fields(Fields& f) { f("path", path); f.optional("apparent", apparent); }
//
// FieldReader fills the record from the call's JSON object; FieldDescriber
// writes the same fields' names and types, so that what the table says of a
// command is what it reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/args.hpp"
#include "app/wire_errors.hpp"

namespace tallyroot {

// An array of node ids that a command takes up to `limit` of; more are
// refused with kTooManyIds.
struct IdList {
  std::size_t limit = 0;
  std::vector<std::uint32_t> ids;
};

// Arguments that may be left out or sent as null; empty then.
struct MaybeId {
  std::optional<std::uint32_t> value;
};
struct MaybeNumber {
  std::optional<double> value;
};
struct MaybeText {
  std::optional<std::string> value;
};
struct MaybeTexts {
  std::optional<std::vector<std::string>> value;
};

class FieldReader {
 public:
  explicit FieldReader(ArgReader& args) : args_(args) {}

  void operator()(const char* key, std::uint32_t& out) { args_.u32(key, out); }
  void operator()(const char* key, std::uint64_t& out) { args_.u64(key, out); }
  void operator()(const char* key, double& out) { args_.number(key, out); }
  void operator()(const char* key, std::string& out) { args_.string(key, out); }
  void operator()(const char* key, bool& out) { args_.boolean(key, out); }
  // Must be there, may be null.
  void operator()(const char* key, std::optional<std::string>& out) { args_.nullable_string(key, out); }
  void operator()(const char* key, std::vector<std::uint32_t>& out) { args_.u32_array(key, out); }
  void operator()(const char* key, IdList& out) {
    if (args_.u32_array(key, out.ids) && out.ids.size() > out.limit && !refused_) refused_ = kTooManyIds;
  }
  // May be left out: `out` keeps its value then.
  void optional(const char* key, bool& out) { args_.optional_boolean(key, out); }
  void optional(const char* key, std::vector<std::string>& out) { args_.optional_string_array(key, out); }
  void optional(const char* key, MaybeId& out) { args_.optional_u32(key, out.value); }
  void optional(const char* key, MaybeNumber& out) { args_.optional_number(key, out.value); }
  void optional(const char* key, MaybeText& out) { args_.optional_string(key, out.value); }
  void optional(const char* key, MaybeTexts& out) { args_.optional_string_array(key, out.value); }

  // The first failure: the reader's text, or a refusal of a value it read.
  std::optional<std::string> error() const {
    if (refused_) return std::string(*refused_);
    return args_.error();
  }

 private:
  ArgReader& args_;
  std::optional<std::string_view> refused_;
};

// {"key": "type"} for each field: "u32", "u64", "number", "string", "boolean",
// "string|null", "u32[]", and for one that may be left out (or be null)
// "boolean?", "u32?", "number?", "string?" and "string[]?".
class FieldDescriber {
 public:
  explicit FieldDescriber(nlohmann::json& out) : out_(out) {}

  void operator()(const char* key, const std::uint32_t&) { out_[key] = "u32"; }
  void operator()(const char* key, const std::uint64_t&) { out_[key] = "u64"; }
  void operator()(const char* key, const double&) { out_[key] = "number"; }
  void operator()(const char* key, const std::string&) { out_[key] = "string"; }
  void operator()(const char* key, const bool&) { out_[key] = "boolean"; }
  void operator()(const char* key, const std::optional<std::string>&) { out_[key] = "string|null"; }
  void operator()(const char* key, const std::vector<std::uint32_t>&) { out_[key] = "u32[]"; }
  void operator()(const char* key, const IdList&) { out_[key] = "u32[]"; }
  void optional(const char* key, const bool&) { out_[key] = "boolean?"; }
  void optional(const char* key, const std::vector<std::string>&) { out_[key] = "string[]?"; }
  void optional(const char* key, const MaybeId&) { out_[key] = "u32?"; }
  void optional(const char* key, const MaybeNumber&) { out_[key] = "number?"; }
  void optional(const char* key, const MaybeText&) { out_[key] = "string?"; }
  void optional(const char* key, const MaybeTexts&) { out_[key] = "string[]?"; }

 private:
  nlohmann::json& out_;
};

// The records that several commands share.

struct NoArgs {
  template <typename Fields>
  void fields(Fields&) {}
};

struct IdArgs {
  std::uint32_t id = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
  }
};

// A path, and whether sizes are to be apparent sizes rather than disk usage.
struct PathArgs {
  std::string path;
  bool apparent = false;
  template <typename Fields>
  void fields(Fields& f) {
    f("path", path);
    f.optional("apparent", apparent);
  }
};

// start_scan's: the folder, the measure, and globs and the cache tag rule
// that leave entries out of the scan.
struct ScanArgs {
  std::string path;
  bool apparent = false;
  std::vector<std::string> exclude;
  bool exclude_caches = false;
  template <typename Fields>
  void fields(Fields& f) {
    f("path", path);
    f.optional("apparent", apparent);
    f.optional("exclude", exclude);
    f.optional("excludeCaches", exclude_caches);
  }
};

}  // namespace tallyroot
