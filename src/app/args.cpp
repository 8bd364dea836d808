/*
 * Reads a command's JSON arguments into typed values, or leaves one error text that names the
 * command, the argument and what was found instead. The constructor parses the text into an
 * object; each getter then looks up one key, checks its type and writes the result through its out
 * parameter. The first error sticks: later getters see it and return false without reading, so a
 * caller can chain reads and report the first failure.
 */
#include "app/args.hpp"

#include "utf8.hpp"

namespace tallyroot {
namespace {

// In bytes; it bounds both the quoted value and the command name in an error text.
constexpr std::size_t kMaxShown = 64;

// What the reader found instead, for the error text.
std::string found(const nlohmann::json& v) {
  // Objects and arrays are named by kind only, so a large one is not written out for the message.
  switch (v.type()) {
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    default: break;
  }
  // The replace handler matters: by default dump throws on a string that is not valid UTF-8.
  std::string text = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The cut can fall inside a multi-byte character; the conversion turns the stump into a
  // replacement mark.
  if (text.size() > kMaxShown) text = to_utf8_lossy(text.substr(0, kMaxShown)) + "...";
  // The type comes before the value, as in: number -3, or: string "abc".
  return std::string(v.type_name()) + " " + text;
}

constexpr const char* kU32 = "an integer from 0 to 4294967295";
constexpr const char* kU64 = "an integer from 0 to 18446744073709551615";

// The parser stores non-negative integers as unsigned and negative ones as signed. Numbers written
// as 3.0 or 1e3 are floating point and are refused. `out` is written only on success.
bool read_u32(const nlohmann::json& v, std::uint32_t& out) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // Without this check the cast would wrap, and 4294967296 would be read as 0.
    if (n > UINT32_MAX) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  if (v.is_number_integer()) {  // a signed integer that fits no unsigned field is negative
    const auto n = v.get<std::int64_t>();
    if (n < 0 || n > static_cast<std::int64_t>(UINT32_MAX)) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  return false;
}

}  // namespace

// Counts open brackets in one pass without building a value. With a limit of 2, [[1]] passes and
// [[[1]]] stops at the third bracket, while ["[["] only reaches depth 1. It does not check that
// brackets match; that is left to the parser.
bool nesting_within(std::string_view json_text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (in_string) {
      if (c == '\\') {
        // Skipping it keeps an escaped quote from ending the string, and keeps the second of two
        // backslashes from escaping what follows.
        ++i;  // the escaped character, whatever it is
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // depth is unsigned, so a stray closing bracket at 0 must not lower it.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

// The name is made valid UTF-8 first, since dump would throw otherwise; dump then adds the quotes
// and escapes quotes and control characters inside it.
std::string printable_command(std::string_view command) {
  std::string text = to_utf8_lossy(command.substr(0, kMaxShown));
  if (command.size() > kMaxShown) text += "...";
  return nlohmann::json(text).dump();
}

ArgReader::ArgReader(std::string_view command, std::string_view args_json) : command_(printable_command(command)) {
  // Empty or blank text counts as an empty object: optional arguments then read as absent and
  // required ones as missing.
  std::size_t first = args_json.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    args_ = nlohmann::json::object();
    return;
  }
  // Must come before the parse, so that text nested too deep never becomes a value.
  if (!nesting_within(args_json)) {
    error_ = "invalid arguments for command " + command_ + ": nested deeper than " + std::to_string(kMaxNesting) +
             " levels";
    return;
  }
  try {
    args_ = nlohmann::json::parse(args_json);
  } catch (const nlohmann::json::exception& e) {
    error_ = "invalid arguments for command " + command_ + ": " + to_utf8_lossy(e.what());
    return;
  }
  if (args_.is_null()) {  // a bridge may send null for a call without arguments
    args_ = nlohmann::json::object();
    return;
  }
  // args_ keeps the wrong value here, but the getters stop at error_ before they look into it.
  if (!args_.is_object()) error_ = "invalid arguments for command " + command_ + ": expected an object, found " + found(args_);
}

// Looks up a required argument; the pointer leads into args_. A key holding null counts as
// present, so the caller's type check decides about it.
const nlohmann::json* ArgReader::find(const char* key) {
  if (error_) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) {
    fail(key, "missing");
    return nullptr;
  }
  return &*it;
}

// Returns false so that a getter can record the reason and give up in one statement. It overwrites
// error_, so callers must have checked for an earlier error first.
bool ArgReader::fail(const char* key, std::string reason) {
  error_ = std::string("invalid argument \"") + key + "\" for command " + command_ + ": " + reason;
  return false;
}

bool ArgReader::u32(const char* key, std::uint32_t& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (!read_u32(*v, out)) return fail(key, std::string("expected ") + kU32 + ", found " + found(*v));
  return true;
}

bool ArgReader::u64(const char* key, std::uint64_t& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  // The unsigned test goes first because is_number_integer is true for unsigned values too, and
  // reading one above the signed maximum as int64 would turn it negative.
  if (v->is_number_unsigned()) {
    out = v->get<std::uint64_t>();
    return true;
  }
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v->get<std::int64_t>());
    return true;
  }
  return fail(key, std::string("expected ") + kU64 + ", found " + found(*v));
}

// Integers are accepted too; beyond 2^53 the conversion to double may round them.
bool ArgReader::number(const char* key, double& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (!v->is_number()) return fail(key, "expected a number, found " + found(*v));
  out = v->get<double>();
  return true;
}

bool ArgReader::string(const char* key, std::string& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (!v->is_string()) return fail(key, "expected a string, found " + found(*v));
  out = v->get<std::string>();
  return true;
}

bool ArgReader::boolean(const char* key, bool& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (!v->is_boolean()) return fail(key, "expected true or false, found " + found(*v));
  out = v->get<bool>();
  return true;
}

// A missing key succeeds and leaves `out` at the caller's default; null is refused, unlike in the
// optional getters below.
bool ArgReader::optional_boolean(const char* key, bool& out) {
  if (error_) return false;
  auto it = args_.find(key);
  if (it == args_.end()) return true;
  if (!it->is_boolean()) return fail(key, "expected true or false, found " + found(*it));
  out = it->get<bool>();
  return true;
}

bool ArgReader::optional_string_array(const char* key, std::vector<std::string>& out) {
  // The local optional tells a missing or null argument, which leaves `out` alone, from an empty
  // array, which empties it.
  std::optional<std::vector<std::string>> read;
  if (!optional_string_array(key, read)) return false;
  if (read) out = std::move(*read);
  return true;
}

// The key must be present, and null clears `out`. optional_string differs: it accepts a missing
// key, and null leaves `out` as it was.
bool ArgReader::nullable_string(const char* key, std::optional<std::string>& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (v->is_null()) {
    out.reset();
    return true;
  }
  if (!v->is_string()) return fail(key, "expected a string or null, found " + found(*v));
  out = v->get<std::string>();
  return true;
}

bool ArgReader::u32_array(const char* key, std::vector<std::uint32_t>& out) {
  const nlohmann::json* v = find(key);
  if (!v) return false;
  if (!v->is_array()) return fail(key, std::string("expected an array of integers from 0 to 4294967295, found ") + found(*v));
  // Cleared before the elements are checked, so after a failure `out` holds those before the bad
  // one; use it only when the call returns true.
  out.clear();
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    std::uint32_t id = 0;
    if (!read_u32((*v)[i], id)) {
      return fail(key, "element " + std::to_string(i) + ": expected " + kU32 + ", found " + found((*v)[i]));
    }
    out.push_back(id);
  }
  return true;
}

bool ArgReader::optional_u32(const char* key, std::optional<std::uint32_t>& out) {
  if (error_) return false;
  auto it = args_.find(key);
  // Missing and null both succeed without touching `out`, so a value the caller put there
  // beforehand stays.
  if (it == args_.end() || it->is_null()) return true;
  std::uint32_t value = 0;
  if (!read_u32(*it, value)) return fail(key, std::string("expected ") + kU32 + ", found " + found(*it));
  out = value;
  return true;
}

bool ArgReader::optional_number(const char* key, std::optional<double>& out) {
  if (error_) return false;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return true;
  if (!it->is_number()) return fail(key, "expected a number, found " + found(*it));
  out = it->get<double>();
  return true;
}

bool ArgReader::optional_string(const char* key, std::optional<std::string>& out) {
  if (error_) return false;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return true;
  if (!it->is_string()) return fail(key, "expected a string, found " + found(*it));
  out = it->get<std::string>();
  return true;
}

bool ArgReader::optional_string_array(const char* key, std::optional<std::vector<std::string>>& out) {
  if (error_) return false;
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return true;
  if (!it->is_array()) return fail(key, "expected an array of strings, found " + found(*it));
  // Collected apart and moved at the end, so a bad element leaves `out` unchanged.
  std::vector<std::string> values;
  values.reserve(it->size());
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (!(*it)[i].is_string()) return fail(key, "element " + std::to_string(i) + ": expected a string, found " + found((*it)[i]));
    values.push_back((*it)[i].get<std::string>());
  }
  out = std::move(values);
  return true;
}

}  // namespace tallyroot
