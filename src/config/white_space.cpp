#include "config/white_space.hpp"

#include <string>

namespace launcher::config {
namespace {

// Decodes the character at `i` of UTF-8 text; `len` gets its byte length. Lines are checked
// before they are split, so a malformed sequence only has to stay in bounds.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  auto lead = static_cast<unsigned char>(s[i]);
  len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (i + len > s.size()) return len = 1, lead;
  char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Byte length of the white space character at `i`, or 0 when there is none.
std::size_t white_at(std::string_view s, std::size_t i) {
  std::size_t len = 1;
  char32_t c = decode(s, i, len);
  return is_white_space(c) ? len : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = 1;
    bool white = is_white_space(decode(line, i, len));
    if (white && start != std::string_view::npos) {
      words.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

std::string_view trim_leading_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = white_at(text, i);
    if (len == 0) break;
    i += len;
  }
  return text.substr(i);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  // Scan forward so that multi-byte characters are decoded from their start.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    if (!is_white_space(decode(text, i, len))) end = i + len;
    i += len;
  }
  return text.substr(0, end);
}

}  // namespace launcher::config
