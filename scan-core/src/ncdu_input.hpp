#pragma once
// The byte stream under the ncdu importer's JSON parser. It counts lines and
// columns of the raw input, and turns bytes that are not valid UTF-8 (which
// ncdu writes into names as they are) into private-use characters that the
// strict parser accepts and restore_raw_bytes turns back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ncdu_import.hpp"

namespace tallyroot {

// U+10FF7F starts a pair: followed by U+10FF00 + n (n < 0x80) it stands for
// the raw byte 0x80 + n; followed by U+10FF80 for a U+10FF7F of the input.
inline constexpr char kRawMark[] = "\xF4\x8F\xBD\xBF";

class NcduInput {
 public:
  NcduInput(const ImportSource& source) : source_(source) {}

  // The next byte for the parser, or -1 at the end.
  int get() {
    if (queued_ < queue_len_) return static_cast<unsigned char>(queue_[queued_++]);
    const int c = raw();
    if (c < 0x80) return c;
    return decode(c);
  }

  std::uint64_t line() const noexcept { return line_; }
  std::uint64_t column() const noexcept { return column_; }
  std::uint64_t offset() const noexcept { return offset_; }
  bool read_failed() const noexcept { return failed_; }
  bool remapped() const noexcept { return remapped_; }

 private:
  int raw() {
    if (back_ >= 0) {
      const int c = back_;
      back_ = -1;
      count(c);
      return c;
    }
    if (at_ == filled_ && !refill()) return -1;
    const int c = static_cast<unsigned char>(buffer_[at_++]);
    count(c);
    return c;
  }
  void unread(int c) {
    back_ = c;
    --offset_;
    --column_;
  }
  void count(int c) {
    ++offset_;
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
  }
  bool refill();
  int decode(int lead);
  void queue_raw(int byte);

  const ImportSource& source_;
  static constexpr std::size_t kBufferBytes = 1 << 18;
  std::unique_ptr<char[]> buffer_{new char[kBufferBytes]};
  std::size_t at_ = 0, filled_ = 0;
  bool ended_ = false, failed_ = false, remapped_ = false;
  int back_ = -1;
  char queue_[32];
  std::size_t queued_ = 0, queue_len_ = 0;
  std::uint64_t line_ = 1, column_ = 0, offset_ = 0;
};

// Turns the private-use pairs in a parsed string back into the raw bytes.
void restore_raw_bytes(std::string& s);

}  // namespace tallyroot
