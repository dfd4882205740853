/*
 * Checks a downloaded file against a minisign signature and extracts the printable names of a
 * public key. Keys and signatures arrive base64-encoded as whole files, so each is decoded twice:
 * once for the file, once for the binary line inside it. verify_signature parses both, matches
 * their key ids, checks the signature over the file or its digest, and last the global signature
 * over the comment it returns. The caller can therefore rely on that comment only after success.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "update/failure.hpp"

namespace launcher::update {
namespace {

constexpr std::size_t kKeyIdBytes = 8;

std::optional<std::string> from_base64(std::string_view text) {
  // Room for three bytes per four characters plus a rounded-up rest: 10 characters give 10 / 4 * 3
  // + 3 = 9 bytes. The real length replaces this afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success; comparing end with the text's end is what refuses trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A final line end adds no
  // empty line: "a\nb\n" gives two lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, kKeyIdBytes> id;
  std::array<unsigned char, crypto_sign_BYTES> signature;
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global;
};

Result<PublicKey> read_key(std::string_view encoded) {
  auto file = from_base64(encoded);
  if (!file) return updater_failure("the update key is not base64");
  auto lines = lines_of(*file);
  // "untrusted comment: …", then "Ed" + key id + key, base64.
  std::optional<std::string> blob = lines.size() >= 2 ? from_base64(lines[1]) : std::nullopt;
  // The decoded line must be exactly 2 + 8 + 32 = 42 bytes, which makes the fixed-size copies
  // below stay inside it.
  if (!blob || blob->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || blob->compare(0, 2, "Ed") != 0) {
    return updater_failure("the update key is not a minisign public key");
  }
  PublicKey key;
  std::copy_n(blob->begin() + 2, kKeyIdBytes, key.id.begin());
  std::copy_n(blob->begin() + 2 + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

Result<Signature> read_signature(std::string_view encoded) {
  auto file = from_base64(encoded);
  if (!file) return updater_failure("the update's signature is not base64");
  auto lines = lines_of(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted)) {
    return updater_failure("the update's signature is not a minisign signature");
  }
  auto blob = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // Here the line is 2 + 8 + 64 = 74 bytes, and the global signature is a bare 64 bytes with no
  // prefix or key id.
  if (!blob || blob->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return updater_failure("the update's signature is not a minisign signature");
  }
  Signature sig;
  // The two algorithm marks differ only in case, so the comparison must stay case-sensitive: it
  // decides whether the digest or the file itself is verified.
  if (blob->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (blob->compare(0, 2, "Ed") != 0) {
    return updater_failure("the update's signature uses an unknown algorithm");
  }
  std::copy_n(blob->begin() + 2, kKeyIdBytes, sig.id.begin());
  std::copy_n(blob->begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, sig.signature.begin());
  // Copied into a string because the line is a view into the decoded file, which ends with this
  // function.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), crypto_sign_BYTES, sig.global.begin());
  return sig;
}

Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> blake2b_of(const std::filesystem::path& path) {
  platform::UniqueFile file = platform::open_own_file(path, "rb");
  if (!file) return fail(Code::Disk, "cannot read the update file");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Hashing in 1 MiB pieces keeps memory use constant however large the update is.
  std::vector<unsigned char> buffer(1 << 20);
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get())) {
    crypto_generichash_update(&state, buffer.data(), n);
  }
  // fread also returns 0 on an error, so without this test a half-read file would be reported as a
  // bad signature instead of a disk failure.
  if (std::ferror(file.get())) return fail(Code::Disk, "cannot read the update file");
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

Result<std::string> verify_signature(const std::filesystem::path& file, std::string_view signature,
                              std::string_view public_key) {
  // sodium_init may be called repeatedly: it answers 1 when already started, so only a negative
  // result is a failure.
  if (sodium_init() < 0) return updater_failure("the signature library cannot start");
  PublicKey key = TRY(read_key(public_key));
  Signature sig = TRY(read_signature(signature));
  // Comparing ids gives a clear message for a wrong key; the proof is the signature check below.
  if (sig.id != key.id) return updater_failure("the update was signed with another key");

  bool good = false;
  if (sig.prehashed) {
    auto digest = TRY(blake2b_of(file));
    good = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    // The legacy form signs the file's bytes directly, and the detached check wants them in one
    // buffer, so the whole file is loaded.
    auto bytes = platform::read_file(file);
    if (!bytes) return fail(Code::Disk, "cannot read the update file: " + bytes.error().system.message());
    good = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(bytes->data()),
                                       bytes->size(), key.key.data()) == 0;
  }
  if (!good) return updater_failure("the update file does not match its signature");

  // The global signature covers the 64 raw signature bytes followed directly by the comment text
  // without its "trusted comment: " prefix. This ties the comment to this signature, and the
  // updater reads version and platform from it.
  std::string signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return updater_failure("the update's trusted comment does not match its signature");
  }
  return sig.trusted_comment;
}

Result<KeyNames> public_key_names(std::string_view public_key) {
  if (sodium_init() < 0) return updater_failure("the signature library cannot start");
  PublicKey key = TRY(read_key(public_key));
  auto file = from_base64(public_key);
  KeyNames names;
  // Index 1 exists because read_key has just accepted the same text. The decoded file needs its
  // own variable, as the lines are views into it.
  names.line = std::string(lines_of(*file)[1]);
  // minisign reads the id as a little-endian number.
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Goes from the last byte to the first: id bytes 1A 2B followed by six zeros become
  // "0000000000002B1A", then "2B1A". For an id of only zeros the min below keeps one "0".
  for (std::size_t i = kKeyIdBytes; i-- > 0;) {
    names.id += kHex[key.id[i] >> 4];
    names.id += kHex[key.id[i] & 15];
  }
  // Printed as a number: no leading zeros.
  names.id.erase(0, std::min(names.id.find_first_not_of('0'), names.id.size() - 1));
  return names;
}

}  // namespace launcher::update
