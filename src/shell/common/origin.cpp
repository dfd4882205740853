/*
 * Reduces an address to its lower-cased origin and compares that with the application's own. An
 * address without a usable origin gives an empty string, which never equals kAppOrigin, so both
 * checks refuse it.
 */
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
  auto url = split_url(uri);
  if (!url || !valid_scheme(url->scheme)) return {};
  // Credentials in the authority are not part of the origin, and have no place in our addresses.
  if (url->authority.empty() || url->userinfo) return {};
  return ascii_lower(url->scheme) + "://" + ascii_lower(url->authority);
}

bool call_allowed(const CallSource& source, std::string_view expected_key) {
  // Without the empty test, a message with no key would match an expected key that was never set.
  if (expected_key.empty() || source.key != expected_key) return false;
  return source.claimed_origin == kAppOrigin && origin_of(source.view_uri) == kAppOrigin;
}

bool navigation_allowed(std::string_view uri) { return origin_of(uri) == kAppOrigin; }

}  // namespace launcher::shell
