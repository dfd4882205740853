/*
 * Reads a file once and builds its chunk list in that pass. Every block goes both to the hasher of
 * the whole file and to the chunker, whose callback digests each chunk as it is cut.
 */
#include "install/chunk_list_file.hpp"

#include <cstdio>
#include <vector>

#include "install/hash.hpp"
#include "platform/files.hpp"

namespace launcher::install {

Result<ChunkList> chunk_list_of(const std::filesystem::path& file, ChunkParams params) {
  if (!usable_params(params)) return std::unexpected(Error::argument("unusable chunking parameters"));
  auto in = platform::open_file(file, "rb");
  if (!in) return std::unexpected(last_system_error(file));
  ChunkList list;
  list.params = params;
  Sha256 whole, part;
  Chunker chunker(params, [&](const unsigned char* data, std::size_t size, std::uint64_t) {
    part.update(data, size);
    list.chunks.push_back({static_cast<std::uint32_t>(size), part.finish()});
    part.reset();
  });
  std::vector<unsigned char> block(kHashBlock);
  for (;;) {
    std::size_t n = std::fread(block.data(), 1, block.size(), in.get());
    if (n == 0) {
      // fread gives 0 at the end and on failure alike, and ferror tells them apart.
      if (std::ferror(in.get())) return std::unexpected(last_system_error(file));
      break;
    }
    whole.update(block.data(), n);
    chunker.push(block.data(), n);
    list.size += n;
  }
  // The chunker holds back the tail until now; without this call the last chunks would be missing.
  chunker.finish();
  list.sha256 = whole.finish();
  return list;
}

}  // namespace launcher::install
