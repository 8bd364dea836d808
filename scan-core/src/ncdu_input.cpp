#include "ncdu_input.hpp"

namespace tallyroot {

// Overwrites the whole buffer, so it may be called only when at_ equals filled_. After an end or a
// failure ended_ keeps the source from being called again.
bool JsonStream::refill() {
  if (ended_) return false;
  const long got = source_(buffer_.get(), kBufferBytes);
  if (got <= 0) {
    ended_ = true;
    // To the reader a failure looks like an end; source_problem_ tells them apart.
    if (got < 0) source_problem_ = got == kSourceShortened ? ImportProblem::shortened : ImportProblem::read_failed;
    return false;
  }
  at_ = 0;
  filled_ = static_cast<std::size_t>(got);
  return true;
}

// The digits 00e9 give 233. A wrong byte is already taken when this returns false.
bool JsonStream::read_hex4(std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = next();
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

namespace {

// U+20AC becomes the three bytes E2 82 AC. The caller has already ruled out surrogates.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

ImportProblem JsonStream::read_escape(std::string& out) {
  const int c = next();
  switch (c) {
    case '"': out += '"'; return ImportProblem::none;
    case '\\': out += '\\'; return ImportProblem::none;
    case '/': out += '/'; return ImportProblem::none;
    case 'b': out += '\b'; return ImportProblem::none;
    case 'f': out += '\f'; return ImportProblem::none;
    case 'n': out += '\n'; return ImportProblem::none;
    case 'r': out += '\r'; return ImportProblem::none;
    case 't': out += '\t'; return ImportProblem::none;
    case 'u': break;
    case -1: return ImportProblem::ends_early;
    default: return ImportProblem::invalid_escape;
  }
  std::uint32_t cp = 0;
  if (!read_hex4(cp)) return peek() < 0 ? ImportProblem::ends_early : ImportProblem::invalid_escape;
  // A low half without a high one before it has no valid UTF-8 form.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return ImportProblem::lone_surrogate;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t low = 0;
    if (next() != '\\' || next() != 'u' || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF)
      return peek() < 0 ? ImportProblem::ends_early : ImportProblem::lone_surrogate;
    // D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return ImportProblem::none;
}

ImportProblem JsonStream::read_string(std::string& out) {
  out.clear();
  for (;;) {
    if (at_ == filled_ && !refill()) return ImportProblem::ends_early;
    // The plain run up to a quote, a backslash or a control character.
    const char* start = buffer_.get() + at_;
    const char* end = buffer_.get() + filled_;
    const char* p = start;
    while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    out.append(start, p);
    offset_ += static_cast<std::uint64_t>(p - start);
    at_ += static_cast<std::size_t>(p - start);
    // Checked after each run, so a string can exceed the limit by about one buffer at most.
    if (out.size() > kMaxString) return ImportProblem::text_too_long;
    // The buffer ended, not the string; its run is already copied, so refilling loses nothing.
    if (p == end) continue;
    const int c = next();
    if (c == '"') return ImportProblem::none;
    if (c == '\\') {
      if (const ImportProblem e = read_escape(out); e != ImportProblem::none) return e;
      continue;
    }
    return ImportProblem::control_character;
  }
}

}  // namespace tallyroot
