/*
 * Converts chunk lists between memory and a fixed binary layout, and digests between raw bytes and
 * hex text. The layout is a header followed by one equal-sized record per chunk, with integers
 * little-endian. Decoding tests magic, version, count and length before it reads a record, then
 * has `check` compare the result with the manifest entry, so a list is returned once both have
 * passed. Encoding tests nothing and must write the fields at the offsets decoding reads.
 */
#include "install/chunk_list.hpp"

#include <algorithm>
#include <cstring>

namespace launcher::install {
namespace {

constexpr char kMagic[8] = {'D', 'H', 'C', 'H', 'U', 'N', 'K', 'S'};
constexpr std::uint32_t kSmallestChunk = 4096;

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Starts at the highest byte, so the bytes 00 10 00 00 give 4096. There is no bounds test: the
// caller must know that `at + width` lies inside `bytes`.
std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}
Digest get_digest(std::string_view bytes, std::size_t at) {
  Digest d;
  std::memcpy(d.data(), bytes.data() + at, d.size());
  return d;
}

// A list that cannot be this file's.
std::unexpected<Error> bad(std::string why) { return fail(Code::Corrupt, std::move(why)); }

// Sizes are the list's own business until they are checked against the file: the whole of
// each rule, with the entry's size and digest having the last word.
Result<void> check(const ChunkList& list, const FileEntry& entry) {
  if (!usable_params(list.params)) return bad("unusable chunking parameters");
  if (list.size != entry.size) return bad("the list is for a file of another size");
  if (digest_hex(list.sha256) != entry.sha256) return bad("the list is for other content");
  if (list.chunks.empty() != (list.size == 0)) return bad("the chunks do not cover the file");
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < list.chunks.size(); ++i) {
    auto size = list.chunks[i].size;
    bool last = i + 1 == list.chunks.size();
    // The last chunk is what remained of the file and may be shorter than min_size, though not
    // empty.
    if (size == 0 || size > list.params.max_size || (!last && size < list.params.min_size)) {
      return bad("chunk " + std::to_string(i) + " has an impossible size");
    }
    // Cannot overflow: decoding caps the count at 2^20 and usable_params caps a chunk at 2^26
    // bytes, so the sum stays within 2^46.
    total += size;
  }
  if (total != list.size) return bad("the chunk sizes do not add up to the file's size");
  return {};
}

}  // namespace

std::uint64_t max_list_bytes(std::uint64_t size) {
  // The extra one covers a short last chunk: 10000 bytes allow 10000 / 4096 + 1 = 3 chunks, hence
  // 68 + 3 * 36 = 176 bytes.
  std::uint64_t chunks = std::min<std::uint64_t>(kMaxListChunks, size / kSmallestChunk + 1);
  return kChunkListHeader + chunks * kChunkListRecord;
}

std::string encode_chunk_list(const ChunkList& list) {
  std::string out(kMagic, sizeof kMagic);
  put32(out, kChunkListVersion);
  put32(out, list.params.min_size);
  put32(out, list.params.avg_size);
  put32(out, list.params.max_size);
  put64(out, list.size);
  out.append(reinterpret_cast<const char*>(list.sha256.data()), list.sha256.size());
  put32(out, static_cast<std::uint32_t>(list.chunks.size()));
  for (const auto& chunk : list.chunks) {
    put32(out, chunk.size);
    out.append(reinterpret_cast<const char*>(chunk.sha256.data()), chunk.sha256.size());
  }
  return out;
}

Result<ChunkList> decode_chunk_list(std::string_view bytes, const FileEntry& entry) {
  // The length comes first because the fixed offsets read below all lie within the header.
  if (bytes.size() < kChunkListHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return bad("not a chunk list");
  }
  if (get(bytes, 8, 4) != kChunkListVersion) return bad("chunk list version " + std::to_string(get(bytes, 8, 4)));
  ChunkList list;
  list.params = {static_cast<std::uint32_t>(get(bytes, 12, 4)), static_cast<std::uint32_t>(get(bytes, 16, 4)),
                 static_cast<std::uint32_t>(get(bytes, 20, 4))};
  list.size = get(bytes, 24, 8);
  list.sha256 = get_digest(bytes, 32);
  std::uint64_t count = get(bytes, 64, 4);
  // Tested before the reserve, and against the entry's size, because the list's own size is still
  // unchecked here.
  if (count > kMaxListChunks || count > entry.size / kSmallestChunk + 1) return bad("too many chunks");
  // Exact equality lets the loop step by whole records without reading past the end.
  if (bytes.size() != kChunkListHeader + count * kChunkListRecord) return bad("the list's length does not match its count");
  list.chunks.reserve(count);
  for (std::size_t at = kChunkListHeader; at < bytes.size(); at += kChunkListRecord) {
    list.chunks.push_back({static_cast<std::uint32_t>(get(bytes, at, 4)), get_digest(bytes, at + 4)});
  }
  TRY(check(list, entry));
  return list;
}

std::string digest_hex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::optional<Digest> digest_from_hex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    // Lowercase only, as digest_hex writes it; an uppercase digit makes the whole text malformed.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Digest out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = value(hex[2 * i]), lo = value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace launcher::install
