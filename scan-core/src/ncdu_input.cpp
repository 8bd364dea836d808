#include "ncdu_input.hpp"

#include <cstring>

namespace tallyroot {

bool NcduInput::refill() {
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

void NcduInput::queue_raw(int byte) {
  remapped_ = true;
  const std::uint32_t cp = 0x10FF00u + static_cast<std::uint32_t>(byte - 0x80);
  char* q = queue_ + queue_len_;
  std::memcpy(q, kRawMark, 4);
  q[4] = static_cast<char>(0xF4);
  q[5] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  q[6] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  q[7] = static_cast<char>(0x80 | (cp & 0x3F));
  queue_len_ += 8;
}

// A byte of 0x80 or more: a whole valid sequence goes through as it is, and
// each byte of an invalid one becomes its pair.
int NcduInput::decode(int lead) {
  queued_ = queue_len_ = 0;
  if (lead < 0) return -1;
  int need = 0, low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    queue_raw(lead);
    return static_cast<unsigned char>(queue_[queued_++]);
  }
  int seq[4] = {lead, 0, 0, 0};
  int have = 1;
  while (have <= need) {
    const int c = raw();
    const bool fits = c >= 0 && (have == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF);
    if (!fits) {
      if (c >= 0) unread(c);
      for (int i = 0; i < have; ++i) queue_raw(seq[i]);
      return static_cast<unsigned char>(queue_[queued_++]);
    }
    seq[have++] = c;
  }
  for (int i = 0; i < have; ++i) queue_[queue_len_++] = static_cast<char>(seq[i]);
  if (std::memcmp(queue_, kRawMark, 4) == 0) {  // the input's own U+10FF7F
    remapped_ = true;
    const char tail[] = "\xF4\x8F\xBE\x80";  // U+10FF80
    std::memcpy(queue_ + queue_len_, tail, 4);
    queue_len_ += 4;
  }
  return static_cast<unsigned char>(queue_[queued_++]);
}

void restore_raw_bytes(std::string& s) {
  std::size_t at = s.find(kRawMark, 0, 4);
  if (at == std::string::npos) return;
  std::size_t out = at;
  while (at < s.size()) {
    if (at + 8 <= s.size() && std::memcmp(s.data() + at, kRawMark, 4) == 0) {
      const auto b1 = static_cast<unsigned char>(s[at + 5]), b2 = static_cast<unsigned char>(s[at + 6]),
                 b3 = static_cast<unsigned char>(s[at + 7]);
      const std::uint32_t cp = 0x100000u | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
      if (cp >= 0x10FF00u && cp < 0x10FF80u) {
        s[out++] = static_cast<char>(0x80 + (cp - 0x10FF00u));
        at += 8;
        continue;
      }
      if (cp == 0x10FF80u) {
        std::memcpy(s.data() + out, kRawMark, 4);
        out += 4;
        at += 8;
        continue;
      }
    }
    s[out++] = s[at++];
  }
  s.resize(out);
}

}  // namespace tallyroot
