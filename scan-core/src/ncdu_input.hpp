#pragma once
// The JSON reader under the ncdu importer: streaming, without recursion, and
// byte-exact in strings. ncdu writes a name's bytes as they are, so a string
// may hold bytes that are not valid UTF-8; they are kept, not refused. Escapes
// (\uXXXX with surrogate pairs included) are decoded to UTF-8.
//
// The handler receives the events of nlohmann's SAX interface (null, boolean,
// number_integer, number_unsigned, number_float, string, key, start_object,
// end_object, start_array, end_array) and returns false to stop; a syntax
// error goes to syntax_error(problem) instead.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ncdu_import.hpp"

namespace tallyroot {

class JsonStream {
 public:
  JsonStream(const ImportSource& source, std::size_t max_nesting) : source_(source), max_nesting_(max_nesting) {}

  // Line and column (1-based, in bytes) of the last byte read.
  std::uint64_t line() const noexcept { return line_; }
  std::uint64_t column() const noexcept { return offset_ - line_start_; }
  // Set once the source failed: read_failed, or shortened for a file that
  // ended before its size.
  ImportProblem source_problem() const noexcept { return source_problem_; }

  template <class Handler>
  bool parse(Handler& h);

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 18;
  static constexpr std::size_t kMaxString = std::size_t{1} << 20;

  // The next byte without taking it; -1 at the end.
  int peek() {
    if (at_ == filled_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int next() {
    const int c = peek();
    if (c >= 0) {
      ++at_;
      ++offset_;
    }
    return c;
  }
  bool refill();
  // Skips white space, counting lines; the next byte, not taken.
  int skip_space() {
    for (;;) {
      const int c = peek();
      if (c == ' ' || c == '\t' || c == '\r') {
        next();
      } else if (c == '\n') {
        next();
        ++line_;
        line_start_ = offset_;
      } else {
        return c;
      }
    }
  }
  template <class Handler>
  bool fail(Handler& h, ImportProblem what) {
    h.syntax_error(what);
    return false;
  }
  // Reads a string after its opening quote into `out`; none or what is wrong.
  ImportProblem read_string(std::string& out);
  ImportProblem read_escape(std::string& out);
  bool read_hex4(std::uint32_t& v);
  template <class Handler>
  bool read_number(Handler& h);
  template <class Handler>
  bool read_literal(Handler& h, int first);

  const ImportSource& source_;
  std::size_t max_nesting_;
  std::unique_ptr<char[]> buffer_{new char[kBufferBytes]};
  std::size_t at_ = 0, filled_ = 0;
  bool ended_ = false;
  ImportProblem source_problem_ = ImportProblem::none;
  std::uint64_t line_ = 1, offset_ = 0, line_start_ = 0;
  std::string text_;
};

template <class Handler>
bool JsonStream::read_number(Handler& h) {
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    next();
  }
  std::uint64_t value = 0;
  bool overflow = false;
  // The digits of a whole number that lies in the buffer, at once.
  if (!negative && filled_ - at_ >= 24) {
    const char* p = buffer_.get() + at_;
    const char* start = p;
    if (*p >= '1' && *p <= '9') {
      while (*p >= '0' && *p <= '9' && p - start < 19) value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
      if (*p != '.' && *p != 'e' && *p != 'E' && (*p < '0' || *p > '9')) {
        const auto n = static_cast<std::size_t>(p - start);
        at_ += n;
        offset_ += n;
        return h.number_unsigned(value);
      }
      value = 0;  // longer or not whole: the careful way below
    }
  }
  int c = peek();
  if (c < '0' || c > '9') return fail(h, ImportProblem::invalid_number);
  if (c == '0') {
    next();
  } else {
    while ((c = peek()) >= '0' && c <= '9') {
      next();
      const auto d = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - d) / 10) overflow = true;
      value = value * 10 + d;
    }
  }
  bool fraction = false;
  if (peek() == '.') {
    next();
    fraction = true;
    if ((c = peek()) < '0' || c > '9') return fail(h, ImportProblem::invalid_number);
    while ((c = peek()) >= '0' && c <= '9') next();
  }
  if (peek() == 'e' || peek() == 'E') {
    next();
    fraction = true;
    if (peek() == '+' || peek() == '-') next();
    if ((c = peek()) < '0' || c > '9') return fail(h, ImportProblem::invalid_number);
    while ((c = peek()) >= '0' && c <= '9') next();
  }
  if (fraction || overflow || (negative && value > static_cast<std::uint64_t>(INT64_MAX) + 1))
    return h.number_float(0.0, text_);
  if (negative) return h.number_integer(value == 0 ? 0 : static_cast<std::int64_t>(0 - value));
  return h.number_unsigned(value);
}

template <class Handler>
bool JsonStream::read_literal(Handler& h, int first) {
  const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
  for (const char* p = word; *p; ++p)
    if (next() != *p) return peek() < 0 ? fail(h, ImportProblem::ends_early) : fail(h, ImportProblem::invalid_literal);
  if (first == 'n') return h.null();
  return h.boolean(first == 't');
}

template <class Handler>
bool JsonStream::parse(Handler& h) {
  // One mark per open container: true for an object.
  std::vector<bool> open;
  // Where the reader is: a value is wanted (first or after a comma), or a
  // comma or the end of the container.
  bool want_value = true;
  bool after_comma = false;
  for (;;) {
    int c = skip_space();
    if (want_value) {
      const bool in_object = !open.empty() && open.back();
      if (in_object) {
        // A member: its name, a colon, then its value.
        if (c == '}' && !after_comma) {
          next();
          open.pop_back();
          if (!h.end_object()) return false;
          want_value = false;
          if (open.empty()) break;
          continue;
        }
        if (c < 0) return fail(h, ImportProblem::ends_early);
        next();
        if (c != '"') return fail(h, ImportProblem::expected_key);
        if (const ImportProblem e = read_string(text_); e != ImportProblem::none) return fail(h, e);
        if (!h.key(text_)) return false;
        c = skip_space();
        if (c < 0) return fail(h, ImportProblem::ends_early);
        next();
        if (c != ':') return fail(h, ImportProblem::expected_colon);
        c = skip_space();
      } else if (c == ']' && !open.empty() && !after_comma) {
        next();
        open.pop_back();
        if (!h.end_array()) return false;
        want_value = false;
        if (open.empty()) break;
        continue;
      }
      // A value.
      if (c < 0) return fail(h, ImportProblem::ends_early);
      if (c == '{' || c == '[') {
        next();
        if (open.size() >= max_nesting_) return fail(h, ImportProblem::nested_too_deep);
        open.push_back(c == '{');
        if (!(c == '{' ? h.start_object(std::size_t(-1)) : h.start_array(std::size_t(-1)))) return false;
        want_value = true;
        after_comma = false;
        continue;
      }
      if (c == '"') {
        next();
        if (const ImportProblem e = read_string(text_); e != ImportProblem::none) return fail(h, e);
        if (!h.string(text_)) return false;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (!read_number(h)) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!read_literal(h, c)) return false;
      } else {
        next();
        return fail(h, ImportProblem::expected_value);
      }
      if (open.empty()) break;
      want_value = false;
      continue;
    }
    // After a value inside a container.
    if (c < 0) return fail(h, ImportProblem::ends_early);
    next();
    const bool in_object = open.back();
    if (c == ',') {
      want_value = true;
      after_comma = true;
    } else if (c == (in_object ? '}' : ']')) {
      open.pop_back();
      if (!(in_object ? h.end_object() : h.end_array())) return false;
      if (open.empty()) break;
    } else {
      return fail(h, in_object ? ImportProblem::expected_comma_or_brace : ImportProblem::expected_comma_or_bracket);
    }
  }
  if (skip_space() >= 0) {
    next();
    return fail(h, ImportProblem::trailing_text);
  }
  if (source_problem_ != ImportProblem::none) return fail(h, source_problem_);
  return true;
}

}  // namespace tallyroot
