/*
 * Turns version text into a Version and decides which of two comes first. parse_version drops
 * leading "v"s, then cuts the text from its end inwards: build metadata, pre-release, and at last
 * the three core numbers. A fault in any part refuses the whole text. compare relies on what
 * parsing ensures, above all that numeric identifiers have no leading zeros.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace launcher::update {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // An overflow shows in ec: 18446744073709551615 is read, 18446744073709551616 is refused.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// The callers refuse those through number and identifier_chars. The parts point into the caller's
// text and copy nothing.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  text = without_leading_v(text);
  // Metadata goes first because it may hold a hyphen: in "1.0.0+a-b" a search for '-' would
  // otherwise find a pre-release "b".
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    // "1.0.0-" must fail here, as an empty pre-release would later pass for a release.
    if (pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  Version v{*major, *minor, *patch, {}};
  if (!pre.empty()) {
    for (auto part : split(pre, '.')) {
      // An identifier of digits alone obeys the rule for core numbers, so "rc.01" is refused while
      // "rc.0a" is accepted.
      if (!identifier_chars(part) || (is_digits(part) && !number(part))) return std::nullopt;
      v.prerelease.emplace_back(part);
    }
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release comes before its release.
  if (a.prerelease.empty() != b.prerelease.empty()) {
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Equal-length digit strings without leading zeros compare as numbers.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier ranks below one with letters: 1.0.0-2 < 1.0.0-rc.
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal here, so the longer list wins: rc < rc.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace launcher::update
