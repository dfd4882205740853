/*
 * Computes SHA-256 digests with an OpenSSL context owned by the object, ready for data once
 * constructed.
 */
#include <openssl/evp.h>

#include "platform/sha256.hpp"

namespace launcher::platform {

struct Sha256::State {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { reset(); }
Sha256::~Sha256() = default;

void Sha256::reset() { EVP_DigestInit_ex(state_->md, EVP_sha256(), nullptr); }

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(state_->md, data, size); }

// Finishing finalizes the context, so reset() must come before data for another digest is added.
std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->md, digest.data(), &length);
  return digest;
}

}  // namespace launcher::platform
