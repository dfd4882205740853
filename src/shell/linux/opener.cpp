#include "shell/linux/opener.hpp"

#include "base/text.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>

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

std::expected<void, std::string> open_url(const std::string& url) {
  if (!opener_url_allowed(url) || !g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return std::unexpected("opener: only http, https and mailto addresses can be opened");
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected("opener: " + text);
  }
  return {};
}

}  // namespace launcher::shell
