#pragma once
#include <string>

#include "install/hash.hpp"
#include "install/manifest.hpp"

namespace launcher::testing {

inline std::string sha256_of(const std::string& content) {
  install::Sha256 hasher;
  hasher.update(content.data(), content.size());
  return hasher.hex_digest();
}

inline install::FileEntry entry_for(std::string path, const std::string& content) {
  return {std::move(path), content.size(), sha256_of(content), std::nullopt};
}

// Content that differs at every position, so a misplaced byte cannot go unnoticed.
inline std::string pattern(std::size_t size, unsigned seed = 1) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

}  // namespace launcher::testing
