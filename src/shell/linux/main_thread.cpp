/*
 * Runs a task at once when the calling thread owns the default main context; otherwise GLib gets a
 * heap copy, which its destroy callback deletes after the single run.
 */
#include "shell/linux/main_thread.hpp"

#include <glib.h>

namespace launcher::shell {

void run_on_main(std::function<void()> task) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    task();
    return;
  }
  auto* held = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      main, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace launcher::shell
