#pragma once
#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::update {

// A semantic version. Build metadata ("+…") is read and dropped: it never orders versions.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
};

// A published version as the launcher reads it: any number of leading "v" dropped.
inline std::string_view without_leading_v(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of('v'), text.size()));
}

// "1.4.0", "v1.4.0", "vv2.0.0-rc.1+build.5"; any number of leading "v" is ignored.
std::optional<Version> parse_version(std::string_view text);

// Precedence as semantic versioning orders it: 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace launcher::update
