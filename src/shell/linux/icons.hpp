#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

namespace launcher::shell {

// The window's icon in every embedded size, largest last; the caller owns the list.
GList* window_icons();

// The tray icon written to the user's runtime folder, since the notification host reads icons
// from files: the folder and the icon's name there. Nothing when it cannot be written.
struct IconFile {
  std::string folder;
  std::string name;
};
std::optional<IconFile> tray_icon_file();

}  // namespace launcher::shell
