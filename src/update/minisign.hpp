#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace launcher::update {

// Checks `file` against a minisign signature as minisign itself does: the key ids match,
// the Ed25519 signature covers the file's BLAKE2b-512 digest ("ED", pre-hashed) or the file
// itself ("Ed", legacy), and the global signature covers the signature and its trusted
// comment. `public_key` and `signature` are the complete key and signature files, each
// base64-encoded as one string. Answers the trusted comment; fails with Code::Text and an
// "updater: …" text.
Result<std::string> verify_signature(const std::filesystem::path& file, std::string_view signature,
                              std::string_view public_key);

// The key line of a public key given as above ("RWQ…", the second line of minisign.pub, as
// `minisign -R` writes it again from the secret key), and its key id as minisign prints it
// (upper-case hex digits of a number, without leading zeros).
struct KeyNames {
  std::string line;
  std::string id;
};
Result<KeyNames> public_key_names(std::string_view public_key);

}  // namespace launcher::update
