/*
 * Signs one file with newly made keys and checks which changes verify_signature() rejects, and
 * with what message. The test takes a good signature, then damages one part of it or swaps a key.
 * edit_line() opens the outer base64 with unbase64(), changes a single line and encodes the text
 * again, so the other lines stay as signed. Both the pre-hashed and the legacy form go through the
 * same cases.
 */
#include <gtest/gtest.h>

#include <functional>

#include "signing.hpp"
#include "update/minisign.hpp"

namespace launcher::update {
namespace {

using testing::base64;
using testing::MinisignKey;

// Decodes the base64 the helper made, with the same alphabet.
std::string unbase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    // Each character adds six bits, and a byte leaves from the top once eight are there. "QUI="
    // gives 16, 20 and 8: after two digits 12 bits are held, 1044 >> 4 is 65 ('A') and 4 bits
    // stay; the third digit makes 10 bits and gives 66 ('B').
    value = value << 6 | static_cast<unsigned>(kDigits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

// Rewrites one line of a base64-encoded minisign file.
std::string edit_line(const std::string& encoded, int index, const std::function<std::string(std::string)>& edit) {
  std::string file = unbase64(encoded), out;
  std::size_t start = 0;
  for (int i = 0; start < file.size(); ++i) {
    std::size_t end = file.find('\n', start);
    std::string line = file.substr(start, end - start);
    out += (i == index ? edit(line) : line) + "\n";
    start = end == std::string::npos ? file.size() : end + 1;
  }
  return base64(out);
}

TEST(Signature, OnlyTheFileAsSignedWithTheBuildsKeyPasses) {
  static const MinisignKey key, other;
  testing::TempDir dir;
  auto file = dir / "update.bin";
  testing::spill(file, std::string(300'000, 'x') + "the new launcher");

  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "pre-hashed signature");
    std::string good = key.sign(file, legacy);
    EXPECT_TRUE(verify_signature(file, good, key.public_key()));

    struct Case {
      const char* name;
      std::string signature;
      std::string public_key;
      const char* why;
    };
    // The signature line is "Ed"/"ED" + key id (8 bytes) + signature, base64.
    auto flip_byte = [](int at) {
      // XOR with 1 changes the byte whatever its value. Offset 2 is the first byte of the key id;
      // offset 40 lies inside the signature, which starts at 10.
      return [at](std::string line) {
        std::string blob = unbase64(line);
        blob[at] ^= 1;
        return base64(blob);
      };
    };
    const Case cases[] = {
        {"another key", other.sign(file, legacy), key.public_key(), "another key"},
        {"the build's key, other's signature", good, other.public_key(), "another key"},
        {"wrong key id", edit_line(good, 1, flip_byte(2)), key.public_key(), "another key"},
        {"damaged signature bytes", edit_line(good, 1, flip_byte(40)), key.public_key(), "does not match"},
        {"signature text not base64", edit_line(good, 1, [](std::string l) { return "!" + l; }), key.public_key(),
         "not a minisign signature"},
        {"outer text not base64", "%%" + good, key.public_key(), "not base64"},
        {"trusted comment altered", edit_line(good, 2, [](std::string l) { return l + "!"; }), key.public_key(),
         "trusted comment"},
        {"global signature missing", edit_line(good, 3, [](std::string) { return std::string(); }), key.public_key(),
         "not a minisign signature"},
    };
    // The text of the error is checked too, so a case cannot pass because of some other failure.
    for (const auto& c : cases) {
      auto result = verify_signature(file, c.signature, c.public_key);
      ASSERT_FALSE(result) << c.name;
      EXPECT_NE(result.error().detail.find(c.why), std::string::npos) << c.name << ": " << result.error().detail;
    }

    testing::spill(file, testing::slurp(file) + "!");
    auto changed = verify_signature(file, good, key.public_key());
    ASSERT_FALSE(changed);
    EXPECT_NE(changed.error().detail.find("does not match"), std::string::npos);
    // Puts the first content back, so both passes sign the same bytes.
    testing::spill(file, std::string(300'000, 'x') + "the new launcher");
  }
}

}  // namespace
}  // namespace launcher::update
