/*
 * Tells a Windows program from other files by reading its first 64 bytes and then the four bytes
 * they point to.
 */
#include "platform/wine.hpp"

#include <array>
#include <cstdint>
#include <fstream>

namespace launcher::platform {

bool is_windows_program(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 64> dos{};
  if (!in.read(reinterpret_cast<char*>(dos.data()), dos.size()) || dos[0] != 'M' || dos[1] != 'Z') return false;
  // e_lfanew: a little-endian offset at 0x3c.
  std::uint32_t offset = dos[0x3c] | (dos[0x3d] << 8) | (dos[0x3e] << 16) | (std::uint32_t{dos[0x3f]} << 24);
  std::array<char, 4> signature{};
  // Bytes 80 00 00 00 give offset 128; one below 64 would point back into the DOS header and is
  // refused.
  if (offset < dos.size() || !in.seekg(offset) || !in.read(signature.data(), signature.size())) return false;
  return signature == std::array<char, 4>{'P', 'E', '\0', '\0'};
}

}  // namespace launcher::platform
