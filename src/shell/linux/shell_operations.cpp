/*
 * Maps operation names sent by the page to functions that act on the shell or on a desktop
 * service. shell_operations() returns the dispatcher: it looks the name up in kOperations,
 * requires an object as arguments, and runs the body with a reply that works only once. A body may
 * answer before it returns or keep a copy of the reply and answer later, as the folder dialog
 * does. Bodies read all their arguments before acting, so a bad argument leaves nothing half done.
 */
#include "shell/linux/shell_operations.hpp"

#include <libnotify/notify.h>

#include <array>
#include <thread>

#include "build_config.hpp"
#include "lib/args.hpp"
#include "lib/update_service.hpp"
#include "base/log.hpp"
#include "shell/linux/autostart.hpp"
#include "shell/linux/desktop.hpp"
#include "shell/linux/gtk_shell.hpp"
#include "shell/linux/opener.hpp"

namespace launcher::shell {
namespace {

// An operation's answer, before the boundary turns it into what the page receives.
using OpReply = std::function<void(Result<Json>)>;
using Body = void (*)(GtkShell&, const Json&, OpReply&);

// `name` has no "shell:" prefix; the prefix appears only in error texts. `body` is a plain
// function pointer, which lets the table be constexpr.
struct Operation {
  std::string_view name;
  Body body;
};

// A desktop service's failure text is the answer itself.
template <class T>
void reply_with(OpReply& reply, const std::expected<T, std::string>& result) {
  if (!result) return reply(fail(Code::Shell, result.error()));
  // A void result has no value to read, so success becomes a null Json; the other branch is not
  // even instantiated for it.
  if constexpr (std::is_void_v<T>) {
    reply(Json());
  } else {
    reply(Json(*result));
  }
}

void window_minimize(GtkShell& shell, const Json&, OpReply& reply) {
  shell.minimize_main_window();
  reply(Json());
}

void window_close(GtkShell& shell, const Json&, OpReply& reply) {
  reply(Json());  // answer first: the close may end the program
  shell.request_close();
}

void window_drag(GtkShell& shell, const Json&, OpReply& reply) {
  shell.start_dragging();
  reply(Json());
}

void window_maximize(GtkShell& shell, const Json&, OpReply& reply) {
  shell.toggle_maximize();
  reply(Json());
}

void app_version(GtkShell&, const Json&, OpReply& reply) { reply(Json(build::kVersion)); }

void opener_open(GtkShell&, const Json& args, OpReply& reply) {
  ArgReader in("shell:opener.open", args);
  auto url = in.required("url", read_string);
  if (!url) return reply(std::unexpected(url.error()));
  reply_with(reply, open_url(*url));
}

void log_write(GtkShell&, const Json& args, OpReply& reply) {
  ArgReader in("shell:log.write", args);
  auto level = in.required("level", read_string);
  if (!level) return reply(std::unexpected(level.error()));
  auto message = in.required("message", read_string);
  if (!message) return reply(std::unexpected(message.error()));
  log::page(*level, *message);
  reply(Json());
}

// Desktop notifications need no consent on Linux.
void notification_granted(GtkShell&, const Json&, OpReply& reply) { reply(Json("granted")); }

void notification_show(GtkShell&, const Json& args, OpReply& reply) {
  ArgReader in("shell:notification.show", args);
  auto title = in.required("title", read_string);
  if (!title) return reply(std::unexpected(title.error()));
  // Optional arguments come in two layers: the outer one carries a read error, the inner one tells
  // whether a value was given. A missing body is shown as an empty text.
  auto body = in.optional("body", read_string);
  if (!body) return reply(std::unexpected(body.error()));
  reply_with(reply, show_notification(*title, body->value_or("")));
}

void autostart_query(GtkShell&, const Json&, OpReply& reply) {
  reply_with(reply, autostart_enabled(platform::process_environment()));
}

void autostart_on(GtkShell&, const Json&, OpReply& reply) {
  // Switching autostart on needs the path of the running program, so a failure to find it is
  // reported before anything is changed.
  auto program = program_path();
  if (!program) return reply(fail(Code::Shell, "autostart: " + program.error()));
  reply_with(reply, enable_autostart(platform::process_environment(), *program));
}

void autostart_off(GtkShell&, const Json&, OpReply& reply) {
  reply_with(reply, disable_autostart(platform::process_environment()));
}

void dialog_open(GtkShell& shell, const Json& args, OpReply& reply) {
  ArgReader in("shell:dialog.open", args);
  auto directory = in.optional("directory", read_bool);
  if (!directory) return reply(std::unexpected(directory.error()));
  auto title = in.optional("title", read_string);
  if (!title) return reply(std::unexpected(title.error()));
  auto start = in.optional("defaultPath", read_string);
  if (!start) return reply(std::unexpected(start.error()));
  // An absent "directory" counts as false and is refused just like an explicit false; only
  // {"directory": true} goes on to the chooser.
  if (directory->value_or(false) != true) return reply(fail(Code::Shell, "dialog: only folders can be picked"));
  // The reply is captured by copy because the choice can come after this function has returned and
  // its reference is gone. A cancelled chooser answers null, which is not an error.
  pick_folder(shell.main_window(), title->value_or(""), *start, [reply](std::optional<std::string> chosen) {
    reply(chosen ? Json(*chosen) : Json());
  });
}

void process_restart(GtkShell& shell, const Json&, OpReply& reply) {
  // restart_process() runs before the reply does and returns only on failure, so the page hears
  // back only when the restart did not happen.
  reply(fail(Code::Shell, restart_process(shell.arguments())));
}

// The service receives the reply itself and is the one to answer; nothing is sent from here.
void updater_check(GtkShell& shell, const Json&, OpReply& reply) { shell.updates().check(reply); }

void updater_install(GtkShell& shell, const Json&, OpReply& reply) { shell.updates().install(shell.events(), reply); }

#ifdef DUSKHOLLOW_TEST_HOOKS
// Test builds only: sends an event from a worker thread, the way a sync run does.
void test_emit(GtkShell& shell, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.emit", args);
  auto event = in.required("event", read_string);
  if (!event) return reply(std::unexpected(event.error()));
  Json payload = args.contains("payload") ? args["payload"] : Json();
  // The name and payload are copied into the thread, which may still run after this call has
  // returned; the event sink is held by reference.
  std::thread([&events = shell.events(), name = *event, payload] { events.emit(name, payload); }).detach();
  reply(Json());
}

// Test builds only: the tray menu, activated and read as the user would.
void test_tray(GtkShell& shell, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.tray", args);
  auto item = in.optional("activate", read_string);
  if (!item) return reply(std::unexpected(item.error()));
  if (shell.tray() == nullptr) return reply(fail(Code::Shell, "no tray"));
  auto [open, quit] = shell.tray()->labels();
  // The labels are read and answered before the item is activated, since "quit" may end the
  // program.
  reply(Json{{"open", open}, {"quit", quit}});
  if (*item) shell.tray()->activate(**item);
}

// Test builds only: answers the open folder chooser as the user would ({folder} or a cancel).
void test_dialog(GtkShell&, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.dialog", args);
  auto folder = in.optional("folder", read_string);
  if (!folder) return reply(std::unexpected(folder.error()));
  reply_with(reply, answer_folder_chooser(*folder));
}
#endif

// Searched from the top, first match wins, so names must be unique. Without the test hooks the
// "test." names are not in the table and count as unknown.
constexpr std::array kOperations{
    Operation{"app.version", app_version},
    Operation{"window.minimize", window_minimize},
    Operation{"window.close", window_close},
    Operation{"window.startDragging", window_drag},
    Operation{"window.toggleMaximize", window_maximize},
    Operation{"opener.open", opener_open},
    Operation{"log.write", log_write},
    Operation{"notification.permission", notification_granted},
    Operation{"notification.request", notification_granted},
    Operation{"notification.show", notification_show},
    Operation{"autostart.isEnabled", autostart_query},
    Operation{"autostart.enable", autostart_on},
    Operation{"autostart.disable", autostart_off},
    Operation{"dialog.open", dialog_open},
    Operation{"process.restart", process_restart},
    Operation{"updater.check", updater_check},
    Operation{"updater.install", updater_install},
#ifdef DUSKHOLLOW_TEST_HOOKS
    Operation{"test.emit", test_emit},
    Operation{"test.tray", test_tray},
    Operation{"test.dialog", test_dialog},
#endif
};

}  // namespace

// A failure here is only logged, because show_notification() tries notify_init() again when
// libnotify is not yet initialised.
void register_facilities() {
  // Without a notification server the launcher still runs; showing one then fails alone.
  if (!notify_init(build::kProductName)) log::warn("notifications: cannot reach the notification service");
}

// The returned function holds the shell by reference and must not outlive it. It returns true once
// the name is known, even if the arguments are refused, and false for an unknown name, without
// having replied.
ShellOperation shell_operations(GtkShell& shell) {
  return [&shell](std::string_view name, const Json& args, Reply reply) {
    for (const auto& op : kOperations) {
      if (op.name != name) continue;
      if (!args.is_object()) {
        reply(std::unexpected("invalid args for shell:" + std::string(name) + ": expected an object"));
        return true;
      }
      // Whatever the operation does, the page gets exactly one answer and the launcher lives on.
      auto answered = std::make_shared<bool>(false);
      // std::exchange() gives back the old flag: the first call sees false and replies, a second
      // sees true and is dropped. The flag is shared because bodies copy this function, and all
      // copies must count as one.
      OpReply once = [reply, answered](Result<Json> result) {
        if (std::exchange(*answered, true)) return;
        reply(launcher::answer(std::move(result)));
      };
      CommandResult outcome = answer_call([&]() -> Result<Json> {
        op.body(shell, args, once);
        return Json();
      });
      // A good outcome only means that the body returned; its answer came through `once` or is
      // still to come, as with an open chooser. A failed outcome is sent only if nothing was
      // answered before, so an error after a reply is dropped.
      if (!outcome && !std::exchange(*answered, true)) reply(std::move(outcome));
      return true;
    }
    return false;
  };
}

}  // namespace launcher::shell
