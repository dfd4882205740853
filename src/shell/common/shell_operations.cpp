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
using Body = void (*)(ShellHost&, const Json&, OpReply&);

struct Operation {
  std::string_view name;
  Body body;
};

// A desktop service's failure text is the answer itself.
template <class T>
void reply_with(OpReply& reply, const std::expected<T, std::string>& result) {
  if (!result) return reply(fail(Code::Text, result.error()));
  if constexpr (std::is_void_v<T>) {
    reply(Json());
  } else {
    reply(Json(*result));
  }
}

void window_minimize(ShellHost& host, const Json&, OpReply& reply) {
  host.minimize_main_window();
  reply(Json());
}

void window_close(ShellHost& host, const Json&, OpReply& reply) {
  reply(Json());  // answer first: the close may end the program
  host.request_close();
}

void window_drag(ShellHost& host, const Json&, OpReply& reply) {
  host.start_dragging();
  reply(Json());
}

void window_maximize(ShellHost& host, const Json&, OpReply& reply) {
  host.toggle_maximize();
  reply(Json());
}

void window_drawn(ShellHost& host, const Json&, OpReply& reply) {
  host.page_drawn();
  reply(Json());
}

void app_version(ShellHost&, const Json&, OpReply& reply) { reply(Json(build::kVersion)); }

// The page words a few things after the system: start at log-on, the Wine row.
void app_platform(ShellHost&, const Json&, OpReply& reply) {
  reply(Json(platform::windows_programs_need_wine() ? "linux" : "windows"));
}

void opener_open(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:opener.open", args);
  auto url = in.required("url", read_string);
  if (!url) return reply(std::unexpected(url.error()));
  auto address = opener_address(*url);
  if (!address) return reply(fail(Code::Text, std::string(kOpenerRefusal)));
  host.open_url_then(*address, [reply](const std::expected<void, std::string>& opened) mutable { reply_with(reply, opened); });
}

void opener_removed_files(ShellHost& host, const Json&, OpReply& reply) { reply_with(reply, host.open_removed_files()); }

void log_write(ShellHost&, const Json& args, OpReply& reply) {
  ArgReader in("shell:log.write", args);
  auto level = in.required("level", read_string);
  if (!level) return reply(std::unexpected(level.error()));
  auto message = in.required("message", read_string);
  if (!message) return reply(std::unexpected(message.error()));
  log::page(*level, *message);
  reply(Json());
}

// Desktop notifications need no consent from the page.
void notification_granted(ShellHost&, const Json&, OpReply& reply) { reply(Json("granted")); }

void notification_show(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:notification.show", args);
  auto title = in.required("title", read_string);
  if (!title) return reply(std::unexpected(title.error()));
  auto body = in.optional("body", read_string);
  if (!body) return reply(std::unexpected(body.error()));
  reply_with(reply, host.show_notification(*title, body->value_or("")));
}

void autostart_query(ShellHost& host, const Json&, OpReply& reply) { reply_with(reply, host.autostart_enabled()); }
void autostart_on(ShellHost& host, const Json&, OpReply& reply) { reply_with(reply, host.enable_autostart()); }
void autostart_off(ShellHost& host, const Json&, OpReply& reply) { reply_with(reply, host.disable_autostart()); }

void dialog_open(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:dialog.open", args);
  auto directory = in.optional("directory", read_bool);
  if (!directory) return reply(std::unexpected(directory.error()));
  auto title = in.optional("title", read_string);
  if (!title) return reply(std::unexpected(title.error()));
  auto start = in.optional("defaultPath", read_string);
  if (!start) return reply(std::unexpected(start.error()));
  auto answer = [reply](std::optional<std::string> chosen) { reply(chosen ? Json(*chosen) : Json()); };
  if (directory->value_or(false) == true) return host.pick_folder(title->value_or(""), *start, answer);
  if (auto shown = host.pick_file(title->value_or(""), *start, answer); !shown) reply(fail(Code::Text, shown.error()));
}

// No answer on success: the page ends with the process.
void process_restart(ShellHost& host, const Json&, OpReply& reply) {
  if (std::string why = host.restart(); !why.empty()) reply(fail(Code::Text, why));
}

void updater_check(ShellHost& host, const Json&, OpReply& reply) { host.updates().check(reply); }

void updater_install(ShellHost& host, const Json&, OpReply& reply) { host.updates().install(host.events(), reply); }

#ifdef DUSKHOLLOW_TEST_HOOKS
// Test builds only: sends an event from a worker thread, the way a sync run does.
void test_emit(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.emit", args);
  auto event = in.required("event", read_string);
  if (!event) return reply(std::unexpected(event.error()));
  Json payload = args.contains("payload") ? args["payload"] : Json();
  std::thread([&events = host.events(), name = *event, payload] { events.emit(name, payload); }).detach();
  reply(Json());
}

// Test builds only: the tray menu, activated and read as the user would.
void test_tray(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.tray", args);
  auto item = in.optional("activate", read_string);
  if (!item) return reply(std::unexpected(item.error()));
  auto labels = host.tray_labels();
  if (!labels) return reply(fail(Code::Text, labels.error()));
  reply(Json{{"open", labels->first}, {"quit", labels->second}});
  if (*item) host.activate_tray_item(**item);
}

// Test builds only: answers the open chooser as the user would ({folder}, {file} or a cancel).
void test_dialog(ShellHost& host, const Json& args, OpReply& reply) {
  ArgReader in("shell:test.dialog", args);
  auto folder = in.optional("folder", read_string);
  if (!folder) return reply(std::unexpected(folder.error()));
  auto file = in.optional("file", read_string);
  if (!file) return reply(std::unexpected(file.error()));
  if (*file) return reply_with(reply, host.answer_file_chooser(**file));
  reply_with(reply, host.answer_folder_chooser(*folder));
}
#endif

constexpr std::array kOperations{
    Operation{"app.version", app_version},
    Operation{"app.platform", app_platform},
    Operation{"window.minimize", window_minimize},
    Operation{"window.close", window_close},
    Operation{"window.startDragging", window_drag},
    Operation{"window.toggleMaximize", window_maximize},
    Operation{"window.drawn", window_drawn},
    Operation{"opener.open", opener_open},
    Operation{"opener.removedFiles", opener_removed_files},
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

ShellOperation shell_operations(ShellHost& host) {
  return [&host](std::string_view name, const Json& args, Reply reply) {
    for (const auto& op : kOperations) {
      if (op.name != name) continue;
      if (!args.is_object()) {
        reply(std::unexpected("invalid args for shell:" + std::string(name) + ": expected an object"));
        return true;
      }
      auto answered = std::make_shared<bool>(false);
      OpReply once = [reply, answered](Result<Json> result) {
        if (std::exchange(*answered, true)) return;
        reply(launcher::answer(std::move(result)));
      };
      CommandResult outcome = answer_call([&]() -> Result<Json> {
        op.body(host, args, once);
        return Json();
      });
      if (!outcome && !std::exchange(*answered, true)) reply(std::move(outcome));
      return true;
    }
    return false;
  };
}

}  // namespace launcher::shell
