/*
 * Byte-level text helpers: UTF-8 checking and repair, ASCII case folding, percent decoding and URL
 * splitting. valid_utf8 and utf8_lossy both walk the bytes with sequence(), so what one rejects is
 * exactly what the other replaces. The parts split_url returns are views into the caller's text,
 * which must outlive them.
 */
#include "base/text.hpp"

#include <algorithm>

namespace launcher {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid there.
// When invalid, `bad` gets the length of the maximal invalid subpart to replace.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0, C1 and F5 to FF never start a sequence. The narrowed bounds for the second byte refuse
  // overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4): ED A0 80 fails
  // at A0, with bad still 1.
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) len = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;
  else return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) return 0;
    // Counts the bytes accepted so far, so E2 82 cut off by the end of the text is one bad part of
    // two bytes.
    bad = k + 1;
  }
  return len;
}

}  // namespace

void ascii_lower_in_place(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text. low is read only once high has passed, so this one
    // bounds check covers it too.
    int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    int low = high < 0 ? -1 : hex_digit(text[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop moves on even past a lone stray byte.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<UrlParts> split_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || url.substr(colon + 1, 2) != "//") return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, colon);
  std::string_view after = url.substr(colon + 3);
  // npos is the largest size, so without a delimiter min picks the whole remainder and rest is
  // empty.
  auto end = std::min(after.find_first_of("/?#"), after.size());
  parts.authority = after.substr(0, end);
  parts.rest = after.substr(end);
  parts.userinfo = parts.authority.find('@') != std::string_view::npos;
  if (!parts.userinfo) {
    std::string_view host = parts.authority;
    // An IPv6 address has colons of its own, so the cut comes after the bracket: "[::1]:80" gives
    // "[::1]".
    if (host.starts_with('[')) {
      auto close = host.find(']');
      host = close == std::string_view::npos ? host : host.substr(0, close + 1);
    } else {
      host = host.substr(0, host.find(':'));
    }
    parts.host = host;
  }
  return parts;
}

}  // namespace launcher
