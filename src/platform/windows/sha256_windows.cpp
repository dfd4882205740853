#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <limits>
#include <utility>

#include "platform/sha256.hpp"

namespace launcher::platform {

namespace {

// One provider for the process, opened at first use and never closed. Calls with valid
// arguments on it do not fail, so their status is not carried further.
BCRYPT_ALG_HANDLE provider() {
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return opened;
  }();
  return handle;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { reset(); }
Sha256::~Sha256() = default;

void Sha256::reset() {
  if (state_->hash != nullptr) BCryptDestroyHash(std::exchange(state_->hash, nullptr));
  BCryptCreateHash(provider(), &state_->hash, nullptr, 0, nullptr, 0, 0);
}

void Sha256::update(const void* data, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    ULONG part = size > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max() : static_cast<ULONG>(size);
    BCryptHashData(state_->hash, bytes, part, 0);
    bytes += part;
    size -= part;
  }
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

}  // namespace launcher::platform
