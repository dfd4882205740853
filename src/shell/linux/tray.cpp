/*
 * Builds a two-item menu and an indicator that shows it, and passes clicks on to one handler as
 * item ids. Each menu item carries its id as object data, which on_activate reads back, so the
 * visible labels can change without touching the events. The indicator is a small GObject subclass
 * whose two hooks find the Tray through a pointer stored on the indicator, and then create or drop
 * a status icon. Signals and hooks hold the Tray's raw address, which stays the same because the
 * Tray lives on the heap and cannot be copied.
 */
#include "shell/linux/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include "build_config.hpp"
#include "shell/linux/icons.hpp"

namespace launcher::shell {
namespace {

constexpr const char* kItemId = "duskhollow-item-id";
constexpr const char* kTrayKey = "duskhollow-tray";

// Where no notification host is running, AppIndicator falls back to an XEmbed status icon; we
// make that icon ourselves, which also gives the usual clicks: left shows the window, the
// context click opens the menu.
struct FallbackIndicator {
  // GObject needs the parent structure as the first member, here and in the class structure, so
  // that a pointer to this type also serves as a pointer to its parent.
  AppIndicator parent;
};
struct FallbackIndicatorClass {
  AppIndicatorClass parent_class;
};

// GTK 3 marks GtkStatusIcon as deprecated; these guards silence the warning only around the code
// that uses it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon* make_status_icon(AppIndicator* indicator);
// Clears the Tray's pointer before releasing the icon, so that visible() does not query an icon
// that is gone.
void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
  auto* tray = static_cast<Tray*>(g_object_get_data(G_OBJECT(indicator), kTrayKey));
  if (tray != nullptr) tray->forget_status_icon();
  g_object_unref(icon);
}
G_GNUC_END_IGNORE_DEPRECATIONS

G_DEFINE_TYPE(FallbackIndicator, fallback_indicator, APP_INDICATOR_TYPE)

void fallback_indicator_class_init(FallbackIndicatorClass* klass) {
  // These replace the parent's own hooks: the indicator calls the first to get an icon when it
  // falls back and the second to give it up.
  klass->parent_class.fallback = make_status_icon;
  klass->parent_class.unfallback = drop_status_icon;
}
void fallback_indicator_init(FallbackIndicator*) {}

GtkMenuItem* make_item(const char* id, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  // The item owns this copy of the id and frees it with itself, so the caller's string need not
  // last.
  g_object_set_data_full(G_OBJECT(item), kItemId, g_strdup(id), g_free);
  return GTK_MENU_ITEM(item);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  // Without the stored pointer there is no Tray to ask, and the hook answers with no icon.
  auto* tray = static_cast<Tray*>(g_object_get_data(G_OBJECT(indicator), kTrayKey));
  return tray != nullptr ? tray->status_icon() : nullptr;
}
G_GNUC_END_IGNORE_DEPRECATIONS
}  // namespace

Result<std::unique_ptr<Tray>> Tray::build(MenuHandler on_menu) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->on_menu_ = std::move(on_menu);
  tray->items_ = {make_item("open", "Ouvrir"), make_item("quit", "Quitter")};
  tray->menu_ = gtk_menu_new();
  // A new menu has a floating reference; sinking it makes the Tray an owner, which the
  // destructor's unref matches. The items belong to the menu once appended, so items_ holds plain
  // pointers that last as long as it does.
  g_object_ref_sink(tray->menu_);
  for (GtkMenuItem* item : {tray->items_.open, tray->items_.quit}) {
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), GTK_WIDGET(item));
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), tray.get());
  }
  // Marks the menu and its items as visible without popping the menu up.
  gtk_widget_show_all(tray->menu_);

  auto icon = tray_icon_file();
  // The indicator looks the icon up by folder and bare name, while the fallback needs a whole file
  // path: folder "/a" and name "b" give "/a/b.png".
  tray->icon_path_ = icon ? icon->folder + "/" + icon->name + ".png" : std::string();
  // The icon's description and the title are what indicator hosts show when the pointer rests
  // on the icon: the product name.
  tray->indicator_ = APP_INDICATOR(g_object_new(fallback_indicator_get_type(), "id", "main", "category", "ApplicationStatus",
                                                "icon-name", icon ? icon->name.c_str() : "", "icon-desc",
                                                build::kProductName, "icon-theme-path",
                                                icon ? icon->folder.c_str() : nullptr, nullptr));
  if (tray->indicator_ == nullptr) return std::unexpected(Error::text("the notification-area icon cannot be created"));
  // Stored before the indicator becomes active, because both fallback hooks look the Tray up under
  // this key. The indicator does not own it.
  g_object_set_data(G_OBJECT(tray->indicator_), kTrayKey, tray.get());
  app_indicator_set_title(tray->indicator_, build::kProductName);
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  // An indicator host opens the menu on a primary click: Ayatana's StatusNotifierItem has no
  // Activate method, only the secondary (middle-button) activation, which brings the window
  // back through the "open" item. The fallback icon below takes the primary click itself.
  app_indicator_set_secondary_activate_target(tray->indicator_, GTK_WIDGET(tray->items_.open));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Tray::~Tray() {
  // The indicator goes first, while the Tray's members still exist for a hook that reaches them.
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) g_object_unref(menu_);
}

Result<void> Tray::set_labels(const std::string& open, const std::string& quit) {
  for (auto [item, text] : {std::pair{items_.open, &open}, std::pair{items_.quit, &quit}}) {
    if (item == nullptr || !GTK_IS_MENU_ITEM(item)) return std::unexpected(Error::text("tray menu item is gone"));
    // Giving the length makes a NUL inside the text fail too; otherwise the label would end there
    // unnoticed.
    if (!g_utf8_validate(text->c_str(), static_cast<gssize>(text->size()), nullptr)) {
      return std::unexpected(Error::text("tray menu text is not valid UTF-8"));
    }
    gtk_menu_item_set_label(item, text->c_str());
  }
  return {};
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon* Tray::status_icon() {
  GtkStatusIcon* icon = icon_path_.empty() ? gtk_status_icon_new() : gtk_status_icon_new_from_file(icon_path_.c_str());
  gtk_status_icon_set_tooltip_text(icon, build::kProductName);
  gtk_status_icon_set_title(icon, build::kProductName);
  // Kept only so that visible() can ask about it; the reference passes to the caller, and
  // drop_status_icon releases it.
  status_icon_ = icon;
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                     static_cast<Tray*>(self)->on_menu_("open");
                   }),
                   this);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                     // With no event given, GTK places the menu by the event being handled now.
                     gtk_menu_popup_at_pointer(GTK_MENU(static_cast<Tray*>(self)->menu_), nullptr);
                   }),
                   this);
  return icon;
}
G_GNUC_END_IGNORE_DEPRECATIONS

bool Tray::visible() const {
  gboolean connected = FALSE;
  // Asking GObject for a property the class lacks logs a warning, so its presence is checked
  // first; without it, only the fallback icon can count as visible.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(indicator_), "connected") != nullptr) {
    g_object_get(indicator_, "connected", &connected, nullptr);
  }
  if (connected) return true;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return status_icon_ != nullptr && gtk_status_icon_is_embedded(status_icon_);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void Tray::activate(std::string_view id) {
  // Emits the item's "activate" signal, so the call takes the same path through on_activate as a
  // real click. An unknown id does nothing.
  if (id == "open") gtk_menu_item_activate(items_.open);
  if (id == "quit") gtk_menu_item_activate(items_.quit);
}

std::pair<std::string, std::string> Tray::labels() const {
  return {gtk_menu_item_get_label(items_.open), gtk_menu_item_get_label(items_.quit)};
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  if (id != nullptr) static_cast<Tray*>(self)->on_menu_(id);
}

}  // namespace launcher::shell
