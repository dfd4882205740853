#include "install/chunker.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace launcher::install {
namespace {

// The gear table: splitmix64 from a fixed seed. Lists carry no table, so it must never change
// within a list format version.
constexpr std::array<std::uint64_t, 256> make_gear() {
  std::array<std::uint64_t, 256> table{};
  std::uint64_t state = 0x4475736b686f6c6cULL;  // "Duskholl"
  for (auto& value : table) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    value = z ^ (z >> 31);
  }
  return table;
}

constexpr std::array<std::uint64_t, 256> kGear = make_gear();

// A cut where the hash's top `bits` bits are all zero: the top bit depends on the last 64
// bytes, so every byte of that window counts.
constexpr std::uint64_t below(int bits) { return std::uint64_t{1} << (64 - bits); }

}  // namespace

bool usable_params(const ChunkParams& p) {
  return std::has_single_bit(p.avg_size) && p.avg_size >= 16 * 1024 && p.avg_size <= 16u * 1024 * 1024 &&
         p.min_size >= 4096 && p.min_size < p.avg_size && p.max_size > p.avg_size &&
         p.max_size <= 64u * 1024 * 1024;
}

std::size_t cut_length(const ChunkParams& p, const unsigned char* data, std::size_t size) {
  if (size <= p.min_size) return size;
  const std::size_t end = std::min<std::size_t>(size, p.max_size);
  const std::size_t normal = std::min<std::size_t>(end, p.avg_size);
  // Harder to cut before the average and easier after it, which narrows the spread of sizes.
  const int bits = std::countr_zero(p.avg_size);
  const std::uint64_t strict = below(bits + 2);
  const std::uint64_t loose = below(bits - 2);
  std::uint64_t h = 0;
  std::size_t i = p.min_size;
  for (; i < normal; ++i) {
    h = (h << 1) + kGear[data[i]];
    if (h < strict) return i + 1;
  }
  for (; i < end; ++i) {
    h = (h << 1) + kGear[data[i]];
    if (h < loose) return i + 1;
  }
  return end;
}

Chunker::Chunker(ChunkParams params, OnChunk on_chunk) : params_(params), on_chunk_(std::move(on_chunk)) {}

void Chunker::push(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // Room for two largest chunks, so a cut always sees max_size bytes ahead of it.
    if (buffer_.size() - start_ + size > 2 * std::size_t{params_.max_size} && start_ > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
      start_ = 0;
    }
    std::size_t room = 2 * std::size_t{params_.max_size} - (buffer_.size() - start_);
    std::size_t take = std::min(size, std::max<std::size_t>(room, 1));
    buffer_.insert(buffer_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    cut(false);
  }
}

void Chunker::finish() {
  cut(true);
  buffer_.clear();
  start_ = 0;
}

void Chunker::cut(bool at_end) {
  while (buffer_.size() > start_ && (at_end || buffer_.size() - start_ >= params_.max_size)) {
    std::size_t length = cut_length(params_, buffer_.data() + start_, buffer_.size() - start_);
    on_chunk_(buffer_.data() + start_, length, offset_);
    start_ += length;
    offset_ += length;
  }
}

}  // namespace launcher::install
