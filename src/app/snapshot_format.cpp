#include "app/snapshot_format.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace tallyroot {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'H', 'S', 'N', 'A', 'P', '\x1a'};
constexpr std::uint32_t kApparentFlag = 1;
constexpr std::uint32_t kBrotliFlag = 2;
constexpr std::uint32_t kKnownFlags = kApparentFlag | kBrotliFlag;
constexpr std::size_t kMaxRootPath = 1u << 16;
static_assert(kMaxSnapshotHeader >= 92 + kMaxRootPath + 4);
// A body is unpacked in steps of this many bytes.
constexpr std::size_t kUnpackStep = 1u << 16;
// Quality 5 compresses a large body in a fraction of a second to about a third.
constexpr int kBrotliQuality = 5;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

template <typename T>
void put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
}

void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Reads fixed fields and varints from a byte range; once a read runs past
// the end, every later read fails too.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  bool get(T& out) {
    if (bytes_.size() - pos_ < sizeof(T)) return fail();
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += sizeof(T);
    out = static_cast<T>(v);
    return true;
  }
  bool varint(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= bytes_.size()) return fail();
      const auto b = static_cast<unsigned char>(bytes_[pos_++]);
      if (shift == 63 && b > 1) return fail();
      out |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return fail();
  }
  bool bytes(std::size_t n, std::string_view& out) {
    if (bytes_.size() - pos_ < n) return fail();
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  bool fail() {
    pos_ = bytes_.size();
    return false;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

SnapshotRead failed(std::string error) { return SnapshotRead{std::nullopt, std::move(error)}; }

struct Parsed {
  SnapshotHeader header;
  bool compressed = false;
  std::uint64_t raw_length = 0;
  std::string_view body;
};

// Checks the header: magic, version, checksum and flags. Leaves `in` after
// the header.
std::optional<Parsed> parse_header(Cursor& in, std::string_view file, std::uint64_t& stored, std::string& error) {
  std::string_view magic;
  if (!in.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a snapshot file";
    return std::nullopt;
  }
  Parsed p;
  std::uint32_t flags = 0, root_length = 0;
  if (!in.get(p.header.version)) {
    error = "truncated header";
    return std::nullopt;
  }
  if (p.header.version > kSnapshotVersion || p.header.version == 0) {
    error = "written by a newer version (format " + std::to_string(p.header.version) + ")";
    return std::nullopt;
  }
  if (!in.get(flags) || !in.get(p.header.time) || !in.get(p.header.session) || !in.get(p.header.generation) ||
      !in.get(p.header.threshold) || !in.get(p.header.size) || !in.get(p.header.files) ||
      !in.get(p.header.folders) || !in.get(stored) || !in.get(p.raw_length) || !in.get(root_length)) {
    error = "truncated header";
    return std::nullopt;
  }
  std::string_view root;
  std::uint32_t header_crc = 0;
  if (root_length > kMaxRootPath || !in.bytes(root_length, root)) {
    error = "truncated header";
    return std::nullopt;
  }
  const std::size_t header_end = in.pos();
  if (!in.get(header_crc)) {
    error = "truncated header";
    return std::nullopt;
  }
  if (crc32(file.substr(0, header_end)) != header_crc) {
    error = "header checksum mismatch";
    return std::nullopt;
  }
  if (flags & ~kKnownFlags) {
    error = "unknown flags";
    return std::nullopt;
  }
  p.header.apparent = flags & kApparentFlag;
  p.compressed = flags & kBrotliFlag;
  p.header.root.assign(root);
  return p;
}

// Checks the frame: the header, the claimed count and lengths, then the
// body's length and checksum.
std::optional<Parsed> parse_frame(std::string_view file, std::string& error) {
  Cursor in(file);
  std::uint64_t stored = 0;
  std::optional<Parsed> parsed = parse_header(in, file, stored, error);
  if (!parsed) return std::nullopt;
  Parsed& p = *parsed;
  // What the writer makes for that many folders, checked before anything is
  // unpacked.
  if (p.header.folders == 0 || p.header.folders > kMaxSnapshotFolders) {
    error = "implausible folder count";
    return std::nullopt;
  }
  // Both bounds fit in 64 bits: the count is at most 200,000.
  if (p.raw_length < std::uint64_t{p.header.folders} * kMinSnapshotRecord ||
      p.raw_length > std::uint64_t{p.header.folders} * kMaxSnapshotRecord ||
      (!p.compressed && p.raw_length != stored)) {
    error = "implausible body length";
    return std::nullopt;
  }
  const std::uint64_t left = file.size() - in.pos();
  if (left < 4 || stored != left - 4) {
    error = left < 4 || stored > left - 4 ? "truncated body" : "trailing bytes after the body";
    return std::nullopt;
  }
  std::uint32_t body_crc = 0;
  in.bytes(stored, p.body);
  in.get(body_crc);
  if (crc32(p.body) != body_crc) {
    error = "body checksum mismatch";
    return std::nullopt;
  }
  return parsed;
}

// Unpacks a Brotli body that must come to exactly `length` bytes. It goes in
// steps, the output growing with what arrives, so a body that unpacks to more
// than it claims is stopped one byte past its claim.
std::optional<std::string> unpack(std::string_view stored, std::uint64_t length) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
  std::size_t avail_in = stored.size();
  for (;;) {
    const std::size_t at = out.size();
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kUnpackStep, length + 1 - at));
    // Doubling as it fills, but never past the claim and one byte.
    if (at + room > out.capacity()) {
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length + 1, std::max(out.capacity() * 2, at + room))));
    }
    out.resize(at + room);
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + at);
    std::size_t avail_out = room;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(at + room - avail_out);
    if (out.size() > length) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
  if (avail_in != 0 || out.size() != length) return std::nullopt;
  return out;
}

}  // namespace

namespace {

// One pass over the node array, in memory order: ids run in pre-order, so
// every folder comes after its parent. A folder is kept when it is large
// enough, not removed, and its parent is kept. `sizes` gets the size of
// every kept folder but the root. Past `limit` folders only the sizes go on.
SnapshotBody encode_pass(const Tree& tree, std::uint64_t threshold, std::size_t limit,
                         std::vector<std::uint64_t>& sizes) {
  SnapshotBody body;
  body.threshold = threshold;
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> record(tree.size(), kNone);  // per node: its index in the snapshot
  std::uint32_t index = 0;
  for (NodeId id = 0; id < tree.size(); ++id) {
    const Node& n = tree.node(id);
    std::uint32_t parent = 0;
    if (id != 0) {
      if (!n.is_folder() || n.is_removed() || n.size < threshold || tree.name(id).size() > kMaxSnapshotName) continue;
      parent = record[n.parent];
      if (parent == kNone) continue;
      sizes.push_back(n.size);
    }
    record[id] = index++;
    if (index > limit) continue;
    put_varint(body.raw, record[id] - parent);
    const std::string_view name = id == 0 ? std::string_view() : tree.name(id);
    put_varint(body.raw, name.size());
    body.raw.append(name);
    put_varint(body.raw, n.size);
    put_varint(body.raw, tree.files(id));
    for (std::uint64_t t : tree.totals(id)) put_varint(body.raw, t);
  }
  body.folders = index;
  return body;
}

}  // namespace

SnapshotBody encode_folders(const Tree& tree, std::uint64_t threshold, std::size_t max_folders) {
  if (tree.size() == 0) return {};
  std::vector<std::uint64_t> sizes;
  // The reader takes no more than kMaxSnapshotFolders.
  const std::size_t limit = max_folders == 0 ? kMaxSnapshotFolders : std::min(max_folders, kMaxSnapshotFolders);
  SnapshotBody body = encode_pass(tree, threshold, limit, sizes);
  if (body.folders <= limit) return body;
  // Too many: keep only the folders larger than the first one that does not
  // fit. Their parents are larger still, so they stay too.
  const std::size_t keep = limit - 1;  // the root is always kept
  std::nth_element(sizes.begin(), sizes.begin() + keep, sizes.end(), std::greater<>());
  const std::uint64_t raised = sizes[keep] + 1;
  sizes = {};
  return encode_pass(tree, raised, limit, sizes);
}

std::string write_snapshot(SnapshotHeader header, const SnapshotBody& body, bool compress) {
  std::string stored;
  if (compress) {
    stored.resize(BrotliEncoderMaxCompressedSize(body.raw.size()));
    std::size_t length = stored.size();
    if (stored.empty() ||
        !BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.raw.size(),
                               reinterpret_cast<const std::uint8_t*>(body.raw.data()), &length,
                               reinterpret_cast<std::uint8_t*>(stored.data()))) {
      compress = false;
    } else {
      stored.resize(length);
    }
  }
  std::string out(kMagic, sizeof kMagic);
  put(out, kSnapshotVersion);
  put(out, (header.apparent ? kApparentFlag : 0) | (compress ? kBrotliFlag : 0));
  put(out, header.time);
  put(out, header.session);
  put(out, header.generation);
  put(out, body.threshold);
  put(out, header.size);
  put(out, header.files);
  put(out, body.folders);
  const std::string_view payload = compress ? std::string_view(stored) : std::string_view(body.raw);
  put(out, static_cast<std::uint64_t>(payload.size()));
  put(out, static_cast<std::uint64_t>(body.raw.size()));
  put(out, static_cast<std::uint32_t>(header.root.size()));
  out += header.root;
  put(out, crc32(out));
  out.append(payload);
  put(out, crc32(payload));
  return out;
}

bool starts_as_snapshot(std::string_view start) {
  Cursor in(start);
  std::uint64_t stored = 0;
  std::string error;
  return parse_header(in, start, stored, error).has_value();
}

SnapshotRead read_snapshot_header(std::string_view file) {
  std::string error;
  auto parsed = parse_frame(file, error);
  if (!parsed) return failed(std::move(error));
  Snapshot s;
  s.header = std::move(parsed->header);
  return SnapshotRead{std::move(s), {}};
}

SnapshotRead read_snapshot(std::string_view file) {
  std::string error;
  auto parsed = parse_frame(file, error);
  if (!parsed) return failed(std::move(error));
  std::string decompressed;
  std::string_view raw = parsed->body;
  if (parsed->compressed) {
    std::optional<std::string> unpacked = unpack(parsed->body, parsed->raw_length);
    if (!unpacked) return failed("body does not decompress");
    decompressed = std::move(*unpacked);
    raw = decompressed;
  }

  Snapshot s;
  s.header = std::move(parsed->header);
  const std::uint32_t count = s.header.folders;
  // Every folder takes at least 10 bytes, which bounds what a count may ask for.
  if (count > raw.size() / kMinSnapshotRecord) return failed("folder count does not match the body");
  s.folders.reserve(count);
  Cursor in(raw);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t back = 0, name_length = 0, total = 0;
    SnapshotFolder f;
    std::string_view name;
    if (!in.varint(back) || !in.varint(name_length) || !in.bytes(name_length, name) || !in.varint(f.size) ||
        !in.varint(f.files)) {
      return failed("folder " + std::to_string(i) + " is cut off");
    }
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
      if (!in.varint(total)) return failed("folder " + std::to_string(i) + " is cut off");
    }
    const bool root = i == 0;
    if (root ? (back != 0 || !name.empty()) : (back == 0 || back > i || name.empty() || name_length > kMaxSnapshotName ||
                                                name.find('/') != std::string_view::npos)) {
      return failed("folder " + std::to_string(i) + " is malformed");
    }
    f.parent = root ? 0 : i - static_cast<std::uint32_t>(back);
    f.name_offset = static_cast<std::uint32_t>(s.names.size());
    f.name_length = static_cast<std::uint32_t>(name_length);
    s.names.append(name);
    s.folders.push_back(f);
  }
  if (!in.at_end()) return failed("bytes left after the last folder");
  if (s.folders[0].size != s.header.size || s.folders[0].files != s.header.files) {
    return failed("root figures do not match the header");
  }
  return SnapshotRead{std::move(s), {}};
}

}  // namespace tallyroot
