#include "shell/common/origin.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cctype>

namespace launcher::shell {
namespace {

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::string origin_of(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || !valid_scheme(uri.substr(0, colon))) return {};
  if (uri.substr(colon + 1, 2) != "//") return {};
  auto rest = uri.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  // Credentials in the authority are not part of the origin, and have no place in our addresses.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  return ascii_lower(uri.substr(0, colon)) + "://" + ascii_lower(authority);
}

bool call_allowed(const CallSource& source, std::string_view expected_key) {
  if (expected_key.empty() || source.key != expected_key) return false;
  return source.claimed_origin == kAppOrigin && origin_of(source.view_uri) == kAppOrigin;
}

bool navigation_allowed(std::string_view uri) { return origin_of(uri) == kAppOrigin; }

}  // namespace launcher::shell
