#include "shell/linux/opener.hpp"

#include <gio/gio.h>

#include "shell/linux/web_view.hpp"

namespace launcher::shell {

namespace {

// The desktop's handler for `uri`, started with the environment the desktop gave us.
Result<void> launch_default(const std::string& uri) {
  // The browser runs its own script engine as the desktop set it, not as the view does.
  GAppLaunchContext* context = g_app_launch_context_new();
  g_app_launch_context_unsetenv(context, kViewJitVariable);
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return std::unexpected(Error::text("opener: " + text));
  }
  return {};
}

}  // namespace

Result<void> open_url(const std::string& url) {
  // What GIO cannot read as an address it would hand to no handler.
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::unexpected(Error::text(std::string(kOpenerRefusal)));
  return launch_default(url);
}

Result<void> open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::unexpected(Error::text("opener: no folder " + folder.string()));
  GFile* file = g_file_new_for_path(folder.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  std::string text(uri);
  g_free(uri);
  return launch_default(text);
}

}  // namespace launcher::shell
