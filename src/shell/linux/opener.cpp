#include "shell/linux/opener.hpp"

#include <gio/gio.h>

namespace launcher::shell {

std::expected<void, std::string> open_url(const std::string& url) {
  auto address = opener_address(url);
  if (!address || !g_uri_is_valid(address->c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return std::unexpected(std::string(kOpenerRefusal));
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address->c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected("opener: " + text);
  }
  return {};
}

}  // namespace launcher::shell
