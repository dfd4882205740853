#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace launcher::install {

// Content-defined chunking with a gear rolling hash and normalised cut masks (FastCDC): a cut
// depends only on the bytes near it and on where the chunk began, so an insertion early in a
// file moves no later cut once the chunks have met again, usually one chunk later.
struct ChunkParams {
  std::uint32_t min_size = 0;
  std::uint32_t avg_size = 0;  // a power of two
  std::uint32_t max_size = 0;

  static ChunkParams with_average(std::uint32_t avg) { return {avg / 4, avg, avg * 4}; }
  bool operator==(const ChunkParams&) const = default;
};

// The published default. A change costs about three chunks more than itself (the chunk it
// starts in, the one it ends in, the one after while the cuts meet again), so at 32 KiB an
// update fetches little more than zsync with its 2 KiB blocks, and a 1 GiB file's list is
// 1.2 MB.
inline constexpr std::uint32_t kDefaultChunkAverage = 32 * 1024;

// Whether the parameters are ones this chunker can use (and a list may carry).
bool usable_params(const ChunkParams& params);

// The length of the chunk that starts at `data`, given `size` bytes from there: at least
// `max_size` bytes, or all that is left of the file.
std::size_t cut_length(const ChunkParams& params, const unsigned char* data, std::size_t size);

// Cuts a stream fed in pieces of any size into the same chunks as cut_length over the whole.
class Chunker {
 public:
  // Called with each chunk's bytes and its offset in the stream.
  using OnChunk = std::function<void(const unsigned char* data, std::size_t size, std::uint64_t offset)>;

  Chunker(ChunkParams params, OnChunk on_chunk);
  void push(const void* data, std::size_t size);
  // Cuts what is left.
  void finish();

 private:
  void cut(bool at_end);

  ChunkParams params_;
  OnChunk on_chunk_;
  std::vector<unsigned char> buffer_;
  std::size_t start_ = 0;  // where the next chunk begins in buffer_
  std::uint64_t offset_ = 0;
};

}  // namespace launcher::install
