#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// Feeds the first `length` bytes of a file (all of it when `length` is absent) into `hasher`.
// With a cancel flag, a raised flag ends the read between blocks with Cancelled.
Result<void> hash_prefix(const std::filesystem::path& path, Sha256& hasher,
                                              std::optional<std::uint64_t> length = std::nullopt,
                                              const std::atomic<bool>* cancel = nullptr);

// SHA-256 of a file's content, read in 1 MiB blocks; Disk when it cannot be opened or read.
Result<std::string> hash_file(const std::filesystem::path& path,
                                                   const std::atomic<bool>* cancel = nullptr);

}  // namespace launcher::install
