/*
 * Computes SHA-256 over a file or its first bytes, in blocks, with cancellation tested between
 * them. hash_file is hash_prefix without a length, followed by conversion to hex.
 */
#include "install/hash.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/files.hpp"

namespace launcher::install {

// Finishes the hash, so the object needs a reset before it digests anything else.
std::string Sha256::hex_digest() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : finish()) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

namespace {

// Unbuffered: each 1 MiB read goes straight from the page cache into the hash.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : file_(platform::open_file(path, "rb")) {
    // setvbuf has to come before the first read of the stream.
    if (file_) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  }
  bool ok() const { return file_ != nullptr; }
  // Bytes read, 0 at the end, -1 on a read error.
  long long read(void* buffer, std::size_t size) {
    std::size_t n = std::fread(buffer, 1, size, file_.get());
    if (n == 0 && std::ferror(file_.get())) return -1;
    return static_cast<long long>(n);
  }

 private:
  platform::UniqueFile file_;
};


}  // namespace

// Feeds the caller's hasher without finishing it, so bytes that follow the prefix can still be
// added. After a failure the hasher may already hold part of the file.
Result<void> hash_prefix(const std::filesystem::path& path, Sha256& hasher,
                                              std::optional<std::uint64_t> length, const std::atomic<bool>* cancel) {
  Reader in(path);
  if (!in.ok()) return std::unexpected(last_system_error(path));
  std::vector<unsigned char> block(kHashBlock);
  // Without a length the count is practically endless and the loop stops at the end of the file.
  std::uint64_t left = length.value_or(UINT64_MAX);
  while (left > 0) {
    if (cancel != nullptr && cancel->load()) return std::unexpected(cancelled());
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    long long n = in.read(block.data(), want);
    if (n < 0) return std::unexpected(last_system_error(path));
    if (n == 0) break;
    hasher.update(block.data(), static_cast<std::size_t>(n));
    left -= static_cast<std::uint64_t>(n);
  }
  // With a length, an early end is a failure: 5 MiB asked of a 3 MiB file leaves 2 MiB.
  if (length && left > 0) return std::unexpected(Error::disk(platform::path_text(path) + ": the file ended before the expected length"));
  return {};
}

Result<std::string> hash_file(const std::filesystem::path& path,
                                                   const std::atomic<bool>* cancel) {
  Sha256 hasher;
  TRY(hash_prefix(path, hasher, std::nullopt, cancel));
  return hasher.hex_digest();
}

}  // namespace launcher::install
