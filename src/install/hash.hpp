#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/error.hpp"
#include "platform/sha256.hpp"

namespace launcher::install {

// Incremental SHA-256 from the system's cryptography, answered as the manifest writes digests.
class Sha256 : public platform::Sha256 {
 public:
  // 64 lower-case hex digits; the state must be reset before further use.
  std::string hex_digest();
};

inline constexpr std::size_t kHashBlock = 1'048'576;

// SHA-256 of a stream fed in pieces. Once the stream outgrows one block the digest is computed
// on a thread of its own, so receiving and writing a file overlap with hashing it; a small
// file is hashed inline and costs no thread.
class StreamHasher {
 public:
  StreamHasher();
  ~StreamHasher();
  StreamHasher(const StreamHasher&) = delete;
  StreamHasher& operator=(const StreamHasher&) = delete;

  // Copies the bytes; waits only when the hashing thread is several blocks behind.
  void update(const void* data, std::size_t size);
  // The digest of everything fed, as Sha256::hex_digest writes it; the object is spent.
  std::string hex_digest();

 private:
  struct Worker;
  void hand_over();

  std::vector<unsigned char> block_;
  std::unique_ptr<Worker> worker_;
  Sha256 inline_;
};

// Feeds the first `length` bytes of a file (all of it when `length` is absent) into `hasher`.
// With a cancel flag, a raised flag ends the read between blocks with Cancelled.
std::expected<void, InstallError> hash_prefix(const std::filesystem::path& path, Sha256& hasher,
                                              std::optional<std::uint64_t> length = std::nullopt,
                                              const std::atomic<bool>* cancel = nullptr);
std::expected<void, InstallError> hash_prefix(const std::filesystem::path& path, StreamHasher& hasher,
                                              std::optional<std::uint64_t> length = std::nullopt,
                                              const std::atomic<bool>* cancel = nullptr);

// SHA-256 of a file's content, read in 1 MiB blocks; Disk when it cannot be opened or read.
std::expected<std::string, InstallError> hash_file(const std::filesystem::path& path,
                                                   const std::atomic<bool>* cancel = nullptr);

}  // namespace launcher::install
