#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"

typedef struct _AppIndicator AppIndicator;

namespace launcher::shell {

// The two menu items of the tray icon.
struct TrayItems {
  GtkMenuItem* open = nullptr;
  GtkMenuItem* quit = nullptr;
};

// The notification-area icon (Ayatana AppIndicator) with its menu "open" / "quit".
class Tray {
 public:
  // Menu events by item id: "open" or "quit".
  using MenuHandler = std::function<void(std::string_view id)>;

  static Result<std::unique_ptr<Tray>> build(MenuHandler on_menu);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  Result<void> set_labels(const std::string& open, const std::string& quit);

  // Test builds: the menu as the user would use it.
  void activate(std::string_view id);
  std::pair<std::string, std::string> labels() const;

  // The XEmbed icon used where no notification host runs.
  GtkStatusIcon* status_icon();
  void forget_status_icon() { status_icon_ = nullptr; }

  // Whether the player can see the icon: a notification host took it, or a system tray
  // embedded the fallback. Without a session bus or any tray, neither holds.
  bool visible() const;

 private:
  Tray() = default;
  static void on_activate(GtkMenuItem* item, gpointer self);

  MenuHandler on_menu_;
  GtkWidget* menu_ = nullptr;
  TrayItems items_;
  AppIndicator* indicator_ = nullptr;
  GtkStatusIcon* status_icon_ = nullptr;  // owned by the indicator while it falls back
  std::string icon_path_;
};

}  // namespace launcher::shell
