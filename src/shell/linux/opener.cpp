#include "shell/linux/opener.hpp"

#include <gio/gio.h>

#include "shell/linux/web_view.hpp"

namespace launcher::shell {

std::expected<void, std::string> open_url(const std::string& url) {
  auto address = opener_address(url);
  if (!address || !g_uri_is_valid(address->c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return std::unexpected(std::string(kOpenerRefusal));
  }
  // The browser runs its own script engine as the desktop set it, not as the view does.
  GAppLaunchContext* context = g_app_launch_context_new();
  g_app_launch_context_unsetenv(context, kViewJitVariable);
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(address->c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected("opener: " + text);
  }
  return {};
}

}  // namespace launcher::shell
