#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"

namespace launcher::testing {

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spill(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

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

  // The signature file for `file`, base64-encoded as a feed carries it.
  std::string sign(const std::filesystem::path& file, bool legacy = false) const {
    auto sig = dir_ / "sig";
    std::string command = std::string(MINISIGN) + " -S " + (legacy ? "-l " : "") + "-s '" +
                          (dir_ / "key.sec").string() + "' -m '" + file.string() + "' -x '" + sig.string() +
                          "' -t 'duskhollow test' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -S failed");
    return base64(slurp(sig));
  }

 private:
  TempDir dir_;
};

}  // namespace launcher::testing
