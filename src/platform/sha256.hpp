#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace launcher::platform {

// Incremental SHA-256 from the system's own cryptography: OpenSSL EVP on Linux (the CPU's SHA
// instructions), BCrypt on Windows.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void reset();
  void update(const void* data, std::size_t size);
  // The digest of everything fed since the last reset; reset before further use.
  std::array<std::uint8_t, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace launcher::platform
