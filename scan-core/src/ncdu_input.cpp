#include "ncdu_input.hpp"

namespace tallyroot {

bool JsonStream::refill() {
  if (ended_) return false;
  const long got = source_(buffer_.get(), kBufferBytes);
  if (got <= 0) {
    ended_ = true;
    failed_ = got < 0;
    return false;
  }
  at_ = 0;
  filled_ = static_cast<std::size_t>(got);
  return true;
}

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

const char* JsonStream::read_escape(std::string& out) {
  const int c = next();
  switch (c) {
    case '"': out += '"'; return nullptr;
    case '\\': out += '\\'; return nullptr;
    case '/': out += '/'; return nullptr;
    case 'b': out += '\b'; return nullptr;
    case 'f': out += '\f'; return nullptr;
    case 'n': out += '\n'; return nullptr;
    case 'r': out += '\r'; return nullptr;
    case 't': out += '\t'; return nullptr;
    case 'u': break;
    case -1: return "het bestand houdt te vroeg op";
    default: return "ongeldige escape";
  }
  std::uint32_t cp = 0;
  if (!read_hex4(cp)) return peek() < 0 ? "het bestand houdt te vroeg op" : "ongeldige escape";
  if (cp >= 0xDC00 && cp <= 0xDFFF) return "ongeldige escape: losse surrogaat";
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t low = 0;
    if (next() != '\\' || next() != 'u' || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF)
      return peek() < 0 ? "het bestand houdt te vroeg op" : "ongeldige escape: losse surrogaat";
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return nullptr;
}

const char* JsonStream::read_string(std::string& out) {
  out.clear();
  for (;;) {
    if (at_ == filled_ && !refill()) return "het bestand houdt te vroeg op";
    // The plain run up to a quote, a backslash or a control character.
    const char* start = buffer_.get() + at_;
    const char* end = buffer_.get() + filled_;
    const char* p = start;
    while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    out.append(start, p);
    offset_ += static_cast<std::uint64_t>(p - start);
    at_ += static_cast<std::size_t>(p - start);
    if (out.size() > kMaxString) return "tekst te lang";
    if (p == end) continue;
    const int c = next();
    if (c == '"') return nullptr;
    if (c == '\\') {
      if (const char* e = read_escape(out)) return e;
      continue;
    }
    return "ongeldig teken in een tekst";
  }
}

}  // namespace tallyroot
