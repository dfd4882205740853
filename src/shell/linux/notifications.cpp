#include "shell/linux/notifications.hpp"

#include <libnotify/notify.h>

#include "build_config.hpp"

namespace launcher::shell {

Result<void> show_notification(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(build::kProductName)) return std::unexpected(Error::text("notifications are unavailable"));
  NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return {};
  std::string text = error != nullptr ? error->message : "the notification was not shown";
  g_clear_error(&error);
  return std::unexpected(Error::text("notification: " + text));
}

}  // namespace launcher::shell
