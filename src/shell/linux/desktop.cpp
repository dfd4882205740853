/*
 * Shows a desktop notification, opens a native folder chooser and restarts the process in place.
 * The chooser answers later, through a callback kept on the heap until the dialog responds, while
 * the other calls finish before they return. The restart executes the file that program_path reads
 * from the kernel. Failures come back as text.
 */
#include "shell/linux/desktop.hpp"

#include <libnotify/notify.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "build_config.hpp"

namespace launcher::shell {

std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(build::kProductName)) return std::unexpected(std::string("notifications are unavailable"));
  NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  // GLib fills this on failure and expects it null beforehand; the message is copied into `text`
  // before g_clear_error frees it.
  GError* error = nullptr;
  bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return {};
  std::string text = error != nullptr ? error->message : "the notification was not shown";
  g_clear_error(&error);
  return std::unexpected("notification: " + text);
}

void pick_folder(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
                 std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                              nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  std::error_code ec;  // a name the system refuses (too long, say) just opens the chooser elsewhere
  if (start && std::filesystem::is_directory(*start, ec)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
  }
  // The response comes after this call has returned, so `done` moves to the heap; the handler runs
  // it once, deletes it and drops the chooser's reference.
  auto* held = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                     std::optional<std::string> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // Null when the choice has no local path: the callback then gets nothing,
                       // as on cancel.
                       if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         chosen = path;
                         g_free(path);
                       }
                     }
                     (*callback)(chosen);
                     delete callback;
                     g_object_unref(dialog);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::expected<std::string, std::string> program_path() {
  std::error_code ec;
  // The kernel's link names the running binary whatever argv[0] says and wherever the working
  // directory is.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path.string();
}

std::string restart_process(const std::vector<std::string>& arguments) {
  auto program = program_path();
  if (!program) return "restart: " + program.error();
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The new image must not inherit our log files, sockets and the view's pipes.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // Descriptors from 3 up are marked, not closed, so they are still open here if execv fails; on
  // success this call does not return.
  execv(program->c_str(), argv.data());
  return std::string("restart: ") + std::strerror(errno);
}

}  // namespace launcher::shell
