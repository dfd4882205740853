#include "shell/linux/icons.hpp"

#include <gio/gio.h>

#include <filesystem>

#include "build_config.hpp"
extern "C" {
#include "duskhollow_icons.h"
}
#include "platform/files.hpp"

namespace launcher::shell {
namespace {

constexpr const char* kPrefix = "/gg/tallowmere/launcher/icons/";
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void register_icons() {
  // The static initialiser runs once per process, however often this is called; the comma
  // expression only gives it a value.
  static const bool registered = (duskhollow_icons_register_resource(), true);
  (void)registered;
}

}  // namespace

GList* window_icons() {
  register_icons();
  GList* icons = nullptr;
  for (int size : kSizes) {
    std::string path = std::string(kPrefix) + "duskhollow-" + std::to_string(size) + ".png";
    // A size that fails to load is left out, so the list may be shorter than kSizes, or null when
    // none loads.
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) icons = g_list_append(icons, icon);
  }
  return icons;
}

std::optional<IconFile> tray_icon_file() {
  register_icons();
  std::string path = std::string(kPrefix) + "tray.png";
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / build::kAppId;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  bool written = !ec && platform::write_file_atomic(folder / "duskhollow-tray.png", std::string_view(data, size),
                                                    platform::FileAccess::Shared);
  g_bytes_unref(bytes);
  if (!written) return std::nullopt;
  return IconFile{folder.string(), "duskhollow-tray"};
}

}  // namespace launcher::shell
