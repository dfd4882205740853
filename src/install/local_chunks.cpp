#include "install/local_chunks.hpp"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "install/hash.hpp"
#include "platform/files.hpp"

namespace launcher::install {
namespace detail {

struct DigestHash {
  std::size_t operator()(const Digest& d) const {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

}  // namespace detail

Result<std::vector<std::optional<std::uint64_t>>> find_local_chunks(const std::filesystem::path& file,
                                                                    const ChunkList& list,
                                                                    const std::atomic<bool>& cancel) {
  std::unordered_set<std::uint32_t> sizes;
  std::unordered_map<Digest, std::optional<std::uint64_t>, detail::DigestHash> wanted;
  for (const auto& chunk : list.chunks) {
    sizes.insert(chunk.size);
    wanted.emplace(chunk.sha256, std::nullopt);
  }
  auto in = platform::open_file(file, "rb");
  if (!in) return std::unexpected(last_system_error());
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  Sha256 hasher;
  Chunker chunker(list.params, [&](const unsigned char* data, std::size_t size, std::uint64_t offset) {
    if (!sizes.contains(static_cast<std::uint32_t>(size))) return;
    hasher.update(data, size);
    auto it = wanted.find(hasher.finish());
    hasher.reset();
    if (it != wanted.end() && !it->second) it->second = offset;
  });
  std::vector<unsigned char> block(kHashBlock);
  for (;;) {
    if (cancel.load()) return std::unexpected(cancelled());
    std::size_t n = std::fread(block.data(), 1, block.size(), in.get());
    if (n == 0) {
      if (std::ferror(in.get())) return std::unexpected(last_system_error());
      break;
    }
    chunker.push(block.data(), n);
  }
  chunker.finish();
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(list.chunks.size());
  for (const auto& chunk : list.chunks) out.push_back(wanted[chunk.sha256]);
  return out;
}

}  // namespace launcher::install
