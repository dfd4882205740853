/*
 * Supplies file reading and writing, base64 encoding and throwaway signing keys for the update
 * tests. MinisignKey has two forms with the same public_key and sign calls: on Windows it builds
 * keys and signatures in memory with libsodium, elsewhere it runs the minisign program on files in
 * its own temporary folder. Both return the text of a whole key or signature file, encoded in
 * base64 once more, so the base64 lines inside are encoded twice.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <sodium.h>

#include <stdexcept>
#endif

#include "support/temp_dir.hpp"

namespace launcher::testing {

// Binary mode keeps the bytes as they are on Windows. A file that cannot be opened gives an empty
// string and no error, so a caller that depends on the content has to check for that.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that closes at the end of the statement, so the content is written out
// before the caller goes on to sign or serve the file.
inline void spill(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts a byte above 127 could be sign-extended where char is signed, and v >> 18
    // would index outside the table. Three bytes make 24 bits, cut into four digits: "Man" is
    // 0x4D616E, giving 19, 22, 5 and 46, or "TWFu".
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One or two bytes left over are padded to four digits: "M" becomes "TQ==" and "Ma" becomes
  // "TWE=".
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

#ifdef _WIN32
// A key pair in minisign's format, made and used with libsodium the way minisign does: there
// is no minisign to run under Wine. (Signatures of the real tool are checked too, with fixtures
// the build makes with it.)
class MinisignKey {
 public:
  MinisignKey() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(public_, secret_);
    randombytes_buf(id_, sizeof id_);
  }

  std::string public_key() const {
    // The key line holds two letters for the algorithm, the 8 id bytes and the 32 key bytes: 42
    // bytes, which make 56 digits without padding.
    std::string raw = "Ed" + bytes(id_) + bytes(public_);
    return base64("untrusted comment: minisign public key\n" + base64(raw) + "\n");
  }

  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted = "duskhollow test") const {
    std::string message = slurp(file);
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    // The legacy form signs the file's own bytes; the other signs its 64-byte BLAKE2b hash. The
    // tag written below, Ed or ED, tells the verifier which one to check.
    std::string signed_part = legacy ? message : std::string(reinterpret_cast<char*>(digest), sizeof digest);
    std::string signature = detached(signed_part);
    // The second signature covers the first one together with the trusted comment, so the comment
    // cannot be changed or moved to another signature unnoticed.
    std::string global = detached(signature + trusted);
    std::string text = "untrusted comment: signature from minisign secret key\n" +
                       base64((legacy ? "Ed" : "ED") + bytes(id_) + signature) + "\ntrusted comment: " + trusted + "\n" +
                       base64(global) + "\n";
    return base64(text);
  }

 private:
  template <std::size_t N>
  static std::string bytes(const unsigned char (&data)[N]) {
    // The length comes from the array type, so zero bytes within a key or signature are kept.
    return std::string(reinterpret_cast<const char*>(data), N);
  }
  std::string detached(const std::string& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_);
    return bytes(signature);
  }

  unsigned char public_[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_[crypto_sign_SECRETKEYBYTES];
  unsigned char id_[8];
};
#else
// A key pair made by the real minisign tool, without a password.
class MinisignKey {
 public:
  MinisignKey() {
    std::string command = std::string(MINISIGN) + " -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" +
                          (dir_ / "key.sec").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -G failed");
  }

  // The public-key file, base64-encoded as the build carries it.
  std::string public_key() const { return base64(slurp(dir_ / "key.pub")); }
  // The public-key file as minisign wrote it.
  std::string public_file() const { return slurp(dir_ / "key.pub"); }

  // The signature file for `file`, base64-encoded as a feed carries it.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted = "duskhollow test") const {
    // Each call writes this same file and reads it back before returning, so calls on one key must
    // not overlap.
    auto sig = dir_ / "sig";
    std::string command = std::string(MINISIGN) + " -S " + (legacy ? "-l " : "") + "-s '" +
                          (dir_ / "key.sec").string() + "' -m '" + file.string() + "' -x '" + sig.string() +
                          "' -t '" + trusted + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -S failed");
    return base64(slurp(sig));
  }

 private:
  TempDir dir_;
};
#endif

}  // namespace launcher::testing
