// Any bytes given as a chunk list, checked against the file its own header names, so that the
// reader gets past the header rules: it must answer, never crash, and what it accepts must
// describe the file exactly and write back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "install/chunk_list.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace launcher::install;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FileEntry entry{"Data/a.MPQ", 0, std::string(64, '0'), std::nullopt};
  if (size >= kChunkListHeader) {
    for (int i = 7; i >= 0; --i) entry.size = (entry.size << 8) | data[24 + i];
    Digest digest;
    std::memcpy(digest.data(), data + 32, digest.size());
    entry.sha256 = digest_hex(digest);
  }
  auto list = decode_chunk_list(bytes, entry);
  if (!list) return 0;
  require(usable_params(list->params));
  std::uint64_t total = 0;
  for (const auto& chunk : list->chunks) {
    require(chunk.size > 0 && chunk.size <= list->params.max_size);
    total += chunk.size;
  }
  require(total == entry.size);
  require(list->chunks.size() <= kMaxListChunks);
  require(encode_chunk_list(*list) == bytes);
  require(bytes.size() <= max_list_bytes(entry.size));
  return 0;
}
