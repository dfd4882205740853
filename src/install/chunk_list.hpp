#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/chunker.hpp"
#include "install/manifest.hpp"

namespace launcher::install {

using Digest = std::array<std::uint8_t, 32>;

// The chunk list published beside a file as `<file>.chunks` (format in docs/chunk-lists.md):
// how the file was cut, its size and digest, then each chunk's size and SHA-256 in order.
struct ChunkList {
  struct Chunk {
    std::uint32_t size = 0;
    Digest sha256{};
  };
  ChunkParams params;
  std::uint64_t size = 0;
  Digest sha256{};
  std::vector<Chunk> chunks;
};

inline constexpr std::string_view kChunkListSuffix = ".chunks";
inline constexpr std::uint32_t kChunkListVersion = 1;
inline constexpr std::size_t kChunkListHeader = 68;
inline constexpr std::size_t kChunkListRecord = 36;
// A list is outside input: never more chunks than this, whatever the file's size.
inline constexpr std::uint64_t kMaxListChunks = 1u << 20;

// The most bytes a valid list for a file of `size` bytes can take (its smallest chunks are
// 4 KiB), so a download of the list is refused past it.
std::uint64_t max_list_bytes(std::uint64_t size);

std::string encode_chunk_list(const ChunkList& list);

// Reads a list and checks it against the file it claims to describe: its parameters, each
// chunk's size, their sum and the digest. The message says which rule failed.
Result<ChunkList> decode_chunk_list(std::string_view bytes, const FileEntry& entry);

// The digest as the manifest writes it, and back; a malformed text gives nothing.
std::string digest_hex(const Digest& digest);
std::optional<Digest> digest_from_hex(std::string_view hex);

}  // namespace launcher::install
