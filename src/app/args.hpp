#pragma once
// Reading a command's JSON object of arguments with exact types and ranges.
// Every failure yields one text that names the argument and the command,
// followed by the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tallyroot {

// How deeply arrays and objects may nest in a bridge message. The JSON
// library writes, compares and copies values recursively, so deeper input is
// refused before it is parsed.
inline constexpr std::size_t kMaxNesting = 64;

// True when no array or object in `json_text` lies deeper than `limit`
// levels. Brackets inside strings do not count; the text need not be valid
// JSON. One pass, no recursion.
bool nesting_within(std::string_view json_text, std::size_t limit = kMaxNesting);

class ArgReader {
 public:
  // Parses `args_json`; an empty text and null count as an empty object.
  ArgReader(std::string_view command, std::string_view args_json);

  // Set once something failed; later reads then do nothing.
  const std::optional<std::string>& error() const { return error_; }
  bool ok() const { return !error_; }

  bool u32(const char* key, std::uint32_t& out);
  bool u64(const char* key, std::uint64_t& out);
  bool number(const char* key, double& out);
  bool string(const char* key, std::string& out);
  bool boolean(const char* key, bool& out);
  // An argument that may be left out: `out` keeps its value then.
  bool optional_boolean(const char* key, bool& out);
  bool optional_string_array(const char* key, std::vector<std::string>& out);
  // An argument that must be there but may be null: `out` is empty then.
  bool nullable_string(const char* key, std::optional<std::string>& out);
  bool u32_array(const char* key, std::vector<std::uint32_t>& out);
  // Arguments that may be left out (or sent as null): `out` stays empty then.
  bool optional_u32(const char* key, std::optional<std::uint32_t>& out);
  bool optional_number(const char* key, std::optional<double>& out);
  bool optional_string(const char* key, std::optional<std::string>& out);
  bool optional_string_array(const char* key, std::optional<std::vector<std::string>>& out);

 private:
  const nlohmann::json* find(const char* key);
  bool fail(const char* key, std::string reason);

  std::string command_;
  nlohmann::json args_;
  std::optional<std::string> error_;
};

// The command name as it may appear in an error text: UTF-8, bounded.
std::string printable_command(std::string_view command);

}  // namespace tallyroot
