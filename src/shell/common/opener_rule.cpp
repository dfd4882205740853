#include "shell/common/opener_rule.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"

namespace launcher::shell {

bool opener_url_allowed(std::string_view url) {
  if (url.empty() || std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = ascii_lower(url.substr(0, colon));
  auto rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme != "http" && scheme != "https") return false;
  return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
}

}  // namespace launcher::shell
