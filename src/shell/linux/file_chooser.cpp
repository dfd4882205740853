/*
 * Opens GTK's native choosers without blocking and hands the answer to a callback later. Both
 * pickers prepare a chooser and pass it to one shared routine, which keeps the callback on the
 * heap until the response arrives, then runs it and releases everything. In test builds the
 * chooser on screen is also remembered, so that the answer functions can find its dialog, steer it
 * to the wanted path and press its button from the main loop; in other builds they just return an
 * error.
 */
#include "shell/linux/file_chooser.hpp"

#include <filesystem>

namespace launcher::shell {

#ifdef DUSKHOLLOW_TEST_HOOKS
namespace {
// Test builds: the chooser on screen, so an end-to-end test can answer it.
GtkFileChooserNative* shown_chooser = nullptr;

// Without a desktop portal the native chooser shows a GTK dialog of its own; GTK keeps it
// under this key.
GtkDialog* fallback_dialog(GtkFileChooserNative* chooser) {
  gpointer dialog = g_object_get_qdata(G_OBJECT(chooser), g_quark_from_static_string("gtk-file-chooser-delegate"));
  return dialog != nullptr && GTK_IS_DIALOG(dialog) ? GTK_DIALOG(dialog) : nullptr;
}

// Presses a button of the dialog from the main loop, never inside one of its own signals.
void press_later(GtkDialog* dialog, gint response) {
  // The idle call runs after this function has returned, so it takes its own reference on the
  // dialog and drops it once done. A dialog hidden in the meantime gets no response, so of several
  // queued presses those after the first to close it do nothing.
  struct Press {
    GtkDialog* dialog;
    gint response;
  };
  g_object_ref(dialog);
  g_idle_add_once(
      +[](gpointer data) {
        auto* press = static_cast<Press*>(data);
        if (gtk_widget_get_visible(GTK_WIDGET(press->dialog))) gtk_dialog_response(press->dialog, press->response);
        g_object_unref(press->dialog);
        delete press;
      },
      new Press{dialog, response});
}

// What the chooser shows: its folder, or its chosen file.
using Shown = gchar* (*)(GtkFileChooser*);

// The getter returns a new string or null, and g_free takes both. Paths are compared as plain
// text: "/tmp/a/" does not match "/tmp/a".
bool shows(GtkFileChooser* chooser, Shown read, const std::string& wanted) {
  gchar* now = read(chooser);
  bool there = now != nullptr && wanted == now;
  g_free(now);
  return there;
}

// Accepts once the chooser shows `wanted`, as a user would: at once (true), or at its next
// `signal` that finds it there, as it loads a folder asynchronously.
bool accept_when_shown(GtkDialog* dialog, const char* signal, Shown read, const std::string& wanted) {
  if (shows(GTK_FILE_CHOOSER(dialog), read, wanted)) {
    press_later(dialog, GTK_RESPONSE_ACCEPT);
    return true;
  }
  // Belongs to the signal connection, whose destroy notify deletes it when the handler goes away
  // with the dialog.
  struct Wait {
    Shown read;
    std::string wanted;
  };
  g_signal_connect_data(
      dialog, signal, G_CALLBACK(+[](GtkFileChooser* chooser, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        if (shows(chooser, wait->read, wait->wanted)) press_later(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      }),
      new Wait{read, wanted}, +[](gpointer data, GClosure*) { delete static_cast<Wait*>(data); }, GConnectFlags(0));
  return false;
}
}  // namespace

Result<void> answer_folder_chooser(const std::optional<std::string>& folder) {
  GtkDialog* dialog = shown_chooser != nullptr ? fallback_dialog(shown_chooser) : nullptr;
  // A dialog that exists but is not on screen counts as no open chooser.
  if (dialog == nullptr || !gtk_widget_get_visible(GTK_WIDGET(dialog))) {
    return std::unexpected(Error::text("no folder chooser is open"));
  }
  if (!folder) {
    press_later(dialog, GTK_RESPONSE_CANCEL);
    return {};
  }
  // The wait is connected before the folder is set, so a change signalled during that call is not
  // missed. False here means still waiting, not failure; success therefore says only that the
  // answer is under way.
  if (accept_when_shown(dialog, "current-folder-changed", gtk_file_chooser_get_current_folder, *folder)) return {};
  if (!gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str())) {
    return std::unexpected(Error::text("the chooser cannot open " + *folder));
  }
  return {};
}

Result<void> answer_file_chooser(const std::string& file) {
  GtkDialog* dialog = shown_chooser != nullptr ? fallback_dialog(shown_chooser) : nullptr;
  // The action tells the two pickers apart: a folder chooser on screen is refused here.
  if (dialog == nullptr || !gtk_widget_get_visible(GTK_WIDGET(dialog)) ||
      gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) != GTK_FILE_CHOOSER_ACTION_OPEN) {
    return std::unexpected(Error::text("no file chooser is open"));
  }
  // The chooser loads the file's folder before it can select the file.
  if (accept_when_shown(dialog, "selection-changed", gtk_file_chooser_get_filename, file)) return {};
  if (!gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), file.c_str())) {
    return std::unexpected(Error::text("the chooser cannot select " + file));
  }
  return {};
}
#else
Result<void> answer_folder_chooser(const std::optional<std::string>&) { return std::unexpected(Error::text("dialog: test builds only")); }
Result<void> answer_file_chooser(const std::string&) { return std::unexpected(Error::text("dialog: test builds only")); }
#endif

namespace {
void chooser_shown([[maybe_unused]] GtkFileChooserNative* chooser) {
#ifdef DUSKHOLLOW_TEST_HOOKS
  shown_chooser = chooser;
#endif
}

void chooser_closed([[maybe_unused]] GtkFileChooserNative* chooser) {
#ifdef DUSKHOLLOW_TEST_HOOKS
  // Clears the pointer only if it still names this chooser, so one shown later stays registered.
  if (shown_chooser == chooser) shown_chooser = nullptr;
#endif
}
}  // namespace

namespace {
void show_chooser(GtkFileChooserNative* chooser, std::function<void(std::optional<std::string>)> done) {
  // The picker returns before the user answers, and a signal carries a single pointer, so the
  // callback moves to the heap; the response handler deletes it.
  auto* held = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                     std::optional<std::string> chosen;
                     // Any response but accept leaves the result empty, and so does an accepted
                     // choice without a local path, for which GTK returns null.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         chosen = path;
                         g_free(path);
                       }
                     }
                     // Forgotten before the callback runs, which may itself open another chooser,
                     // and before the reference from its creation is dropped below.
                     chooser_closed(GTK_FILE_CHOOSER_NATIVE(dialog));
                     (*callback)(chosen);
                     delete callback;
                     g_object_unref(dialog);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  chooser_shown(chooser);
}
}  // namespace

void pick_folder(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
                 std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                              nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  std::error_code ec;  // a name the system refuses (too long, say) just opens the chooser elsewhere
  if (start && std::filesystem::is_directory(*start, ec)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
  }
  show_chooser(chooser, std::move(done));
}

void pick_file(GtkWindow* parent, const std::string& title, const std::optional<std::string>& start,
               std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  std::error_code ec;
  // An existing "/games/a.zip" is preselected in its folder, an existing "/games" is opened, and a
  // missing path sets nothing, which leaves the starting place to GTK. The error code overloads
  // report a refused path as false instead of throwing.
  if (start && std::filesystem::is_regular_file(*start, ec)) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start->c_str());
  } else if (start && std::filesystem::is_directory(*start, ec)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
  }
  show_chooser(chooser, std::move(done));
}

}  // namespace launcher::shell
