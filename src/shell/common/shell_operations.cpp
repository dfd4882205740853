/*
 * Runs the page's "shell:" operations by looking up their names in one table and calling the
 * desktop through ShellHost. shell_operations() returns the function that BridgeProtocol::invoke()
 * calls with the name, the arguments and a Reply. A Now handler returns its answer, while a Later
 * handler gets an OpReply and may keep a copy until the desktop is done. Both kinds answer through
 * the same wrapper, which lets just the first answer out. An error a Later handler returns is
 * answered for it, so it can simply leave through TRY.
 */
#include "shell/common/shell_operations.hpp"

#include <array>
#include <memory>
#include <thread>

#include "base/log.hpp"
#include "build_config.hpp"
#include "lib/args.hpp"
#include "lib/update_service.hpp"
#include "platform/wine.hpp"
#include "shell/common/opener_rule.hpp"

namespace launcher::shell {
namespace {

// An operation's answer, before the boundary turns it into what the page receives.
using OpReply = std::function<void(Result<Json>)>;

// Most operations answer at once; a few answer later, through `reply` (a chooser, the system's
// opener, an update), and fail at once only before they have started.
using Now = Result<Json> (*)(ShellHost&, const Json&);
using Later = Result<void> (*)(ShellHost&, const Json&, OpReply&);

// Each table row sets exactly one of the two pointers: the dispatcher tests `now` and otherwise
// calls `later` without a null check.
struct Operation {
  std::string_view name;
  Now now = nullptr;
  Later later = nullptr;
};

// A desktop service's answer as the page receives it.
template <class T>
Result<Json> json_of(Result<T> result) {
  // A void result has no value to wrap, so its success becomes null; in both branches TRY passes a
  // failure on.
  if constexpr (std::is_void_v<T>) {
    TRY(std::move(result));
    return Json();
  } else {
    return Json(TRY(std::move(result)));
  }
}

Result<Json> window_minimize(ShellHost& host, const Json&) {
  host.minimize_main_window();
  return Json();
}

Result<void> window_close(ShellHost& host, const Json&, OpReply& reply) {
  reply(Json());  // answer first: the close may end the program
  host.request_close();
  return {};
}

Result<Json> window_drag(ShellHost& host, const Json&) {
  host.start_dragging();
  return Json();
}

Result<Json> window_maximize(ShellHost& host, const Json&) {
  host.toggle_maximize();
  return Json();
}

Result<Json> window_drawn(ShellHost& host, const Json&) {
  host.page_drawn();
  return Json();
}

Result<Json> app_version(ShellHost&, const Json&) { return Json(build::kVersion); }

// The page words a few things after the system: start at log-on, the Wine row.
Result<Json> app_platform(ShellHost&, const Json&) {
  return Json(platform::windows_programs_need_wine() ? "linux" : "windows");
}

Result<void> opener_open(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:opener.open", args);
  auto address = opener_address(TRY(in.required("url", read_string)));
  if (!address) return std::unexpected(Error::text(std::string(kOpenerRefusal)));
  // Passes on the rewritten address, not the page's own text. The lambda owns a copy of `reply`,
  // because the desktop may answer after this function has returned.
  host.open_url_then(*address, [reply](Result<void> opened) mutable { reply(json_of(std::move(opened))); });
  return {};
}

Result<Json> opener_removed_files(ShellHost& host, const Json&) { return json_of(host.open_removed_files()); }

Result<Json> log_write(ShellHost&, const Json& args) {
  ArgReader in("shell:log.write", args);
  auto level = TRY(in.required("level", read_string));
  log::page(level, TRY(in.required("message", read_string)));
  return Json();
}

// Desktop notifications need no consent from the page.
Result<Json> notification_granted(ShellHost&, const Json&) { return Json("granted"); }

Result<Json> notification_show(ShellHost& host, const Json& args) {
  ArgReader in("shell:notification.show", args);
  auto title = TRY(in.required("title", read_string));
  auto body = TRY(in.optional("body", read_string));
  return json_of(host.show_notification(title, body.value_or("")));
}

Result<Json> autostart_query(ShellHost& host, const Json&) { return json_of(host.autostart_enabled()); }
Result<Json> autostart_on(ShellHost& host, const Json&) { return json_of(host.enable_autostart()); }
Result<Json> autostart_off(ShellHost& host, const Json&) { return json_of(host.disable_autostart()); }

Result<void> dialog_open(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:dialog.open", args);
  auto directory = TRY(in.optional("directory", read_bool));
  auto title = TRY(in.optional("title", read_string)).value_or("");
  auto start = TRY(in.optional("defaultPath", read_string));
  // A cancelled chooser is a success with null, so the page can tell it from an error.
  auto answer = [reply](std::optional<std::string> chosen) { reply(chosen ? Json(*chosen) : Json()); };
  // Without "directory": true the file chooser is used; on a desktop that has none, its error is
  // returned and the dispatcher answers with it.
  if (directory.value_or(false)) {
    host.pick_folder(title, start, answer);
    return {};
  }
  return host.pick_file(title, start, answer);
}

// No answer on success: the page ends with the process.
Result<void> process_restart(ShellHost& host, const Json&, OpReply&) { return host.restart(); }

Result<void> updater_check(ShellHost& host, const Json&, OpReply& reply) {
  host.updates().check(reply);
  return {};
}

Result<void> updater_install(ShellHost& host, const Json&, OpReply& reply) {
  host.updates().install(host.events(), reply);
  return {};
}

#ifdef DUSKHOLLOW_TEST_HOOKS
// Test builds only: sends an event from a worker thread, the way a sync run does.
Result<Json> test_emit(ShellHost& host, const Json& args) {
  ArgReader in("shell:test.emit", args);
  auto event = TRY(in.required("event", read_string));
  Json payload = args.contains("payload") ? args["payload"] : Json();
  // The detached thread holds a reference to the sink, which must outlive it; the name and payload
  // are its own.
  std::thread([&events = host.events(), name = std::move(event), payload] { events.emit(name, payload); }).detach();
  return Json();
}

// Test builds only: the tray menu, activated and read as the user would.
Result<void> test_tray(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.tray", args);
  auto item = TRY(in.optional("activate", read_string));
  auto labels = TRY(host.tray_labels());
  // Answered before the item is activated, so what the item does cannot hold up the labels.
  reply(Json{{"open", labels.first}, {"quit", labels.second}});
  if (item) host.activate_tray_item(*item);
  return {};
}

// Test builds only: answers the open chooser as the user would ({folder}, {file} or a cancel).
Result<Json> test_dialog(ShellHost& host, const Json& args) {
  ArgReader in("shell:test.dialog", args);
  auto folder = TRY(in.optional("folder", read_string));
  auto file = TRY(in.optional("file", read_string));
  // A file wins over a folder; with neither, the folder chooser gets nothing, which means a
  // cancel.
  if (file) return json_of(host.answer_file_chooser(*file));
  return json_of(host.answer_folder_chooser(folder));
}
#endif

// Names stand without their "shell:" prefix. The first match wins, so a second row of the same
// name would never be reached. A Later handler goes in the third field, after a nullptr for `now`.
constexpr std::array kOperations{
    Operation{"app.version", app_version},
    Operation{"app.platform", app_platform},
    Operation{"window.minimize", window_minimize},
    Operation{"window.close", nullptr, window_close},
    Operation{"window.startDragging", window_drag},
    Operation{"window.toggleMaximize", window_maximize},
    Operation{"window.drawn", window_drawn},
    Operation{"opener.open", nullptr, opener_open},
    Operation{"opener.removedFiles", opener_removed_files},
    Operation{"log.write", log_write},
    Operation{"notification.permission", notification_granted},
    Operation{"notification.request", notification_granted},
    Operation{"notification.show", notification_show},
    Operation{"autostart.isEnabled", autostart_query},
    Operation{"autostart.enable", autostart_on},
    Operation{"autostart.disable", autostart_off},
    Operation{"dialog.open", nullptr, dialog_open},
    Operation{"process.restart", nullptr, process_restart},
    Operation{"updater.check", nullptr, updater_check},
    Operation{"updater.install", nullptr, updater_install},
#ifdef DUSKHOLLOW_TEST_HOOKS
    Operation{"test.emit", test_emit},
    Operation{"test.tray", nullptr, test_tray},
    Operation{"test.dialog", test_dialog},
#endif
};

}  // namespace

ShellOperation shell_operations(ShellHost& host) {
  // Holds a reference to the host, which must outlive the returned function. The result says
  // whether the name is known, not whether the operation worked: after false `reply` has not been
  // called, and the caller answers.
  return [&host](std::string_view name, const Json& args, Reply reply) {
    for (const auto& op : kOperations) {
      if (op.name != name) continue;
      if (!args.is_object()) {
        reply(std::unexpected("invalid args for shell:" + std::string(name) + ": expected an object"));
        return true;
      }
      // On the heap, since copies of `once` may outlive this call and must share one flag.
      auto answered = std::make_shared<bool>(false);
      OpReply once = [reply, answered](Result<Json> result) {
        if (std::exchange(*answered, true)) return;
        reply(launcher::answer(std::move(result)));
      };
      // A Now result, good or bad, goes out through `once`. For a Later handler that succeeds
      // nothing is sent here: the Json() below only completes the lambda, and the outcome is read
      // just for its error.
      CommandResult outcome = answer_call([&]() -> Result<Json> {
        if (op.now != nullptr) {
          once(op.now(host, args));
        } else {
          TRY(op.later(host, args, once));
        }
        return Json();
      });
      // A refused address in opener.open ends here: no answer has gone out yet, so its error is
      // sent. Had the handler already replied, the error would be dropped.
      if (!outcome && !std::exchange(*answered, true)) reply(std::move(outcome));
      return true;
    }
    return false;
  };
}

}  // namespace launcher::shell
