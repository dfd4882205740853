/*
 * Runs launcher commands, the manifest tool and the launcher's update from a console, chosen by
 * the first argument. For commands and updates, the main thread blocks on a promise until the
 * reply arrives, while events may be printed from worker threads through the same JsonLines. The
 * exit status is 0 for success, 1 for a failure and 2 for wrong usage in the code here.
 */
#include "lib/ctl.hpp"

#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "install/manifest_tool.hpp"
#include "lib/commands.hpp"
#include "base/log.hpp"
#include "lib/log_setup.hpp"
#include "lib/update_service.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace launcher {
namespace {

// Standard output carries JSON lines only, one per event, then the answer.
class JsonLines final : public EventSink {
 public:
  // An event becomes {"event": name, "payload": …}, so a reader can tell it from the closing line
  // by its keys.
  void emit(std::string_view event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    write(line);
  }
  // The lock spans the text, the newline and the flush, so lines from different threads never mix,
  // and a reader on a pipe gets each one at once.
  void write(const Json& line) {
    std::lock_guard lock(mutex_);
    // An indent of -1 keeps the object on one line. The replace handler puts a substitute
    // character where a string is not valid UTF-8; the default handler would throw.
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// A stop request cancels the running command the way game_cancel would; the call then answers.
// The launcher lives until the process ends.
void cancel_on_signals(Launcher& launcher) { platform::raise_on_stop_request(launcher.cancel.get()); }

// Goes to standard error, so that standard output holds nothing but JSON lines. Callers return its
// 2 directly as the exit status.
int usage(const std::string& problem) {
  std::cerr << "duskhollowctl: " << problem << "\n"
            << "usage: duskhollowctl invoke NAME [ARGS|-]\n"
            << "       duskhollowctl manifest DIR --base-url URL --version V --executable PATH --realmlist HOST"
               " [--config KEY=VALUE]...\n"
            << "       duskhollowctl update check|install\n"
            << "  ARGS is one JSON object ({} when absent); - reads it from standard input.\n"
            << "  update check prints what the feed offers (null: nothing newer); update install checks, then\n"
            << "  prints the download's progress events and the answer, and hands over as the window would.\n";
  return 2;
}

// The last line: {"ok": …} or {"error": …}; the exit status follows it.
int write_answer(JsonLines& out, const CommandResult& result) {
  Json line = Json::object();
  if (result) {
    line["ok"] = *result;
  } else {
    line["error"] = result.error();
  }
  out.write(line);
  return result ? 0 : 1;
}

// Takes the command name and at most one JSON object. With no second argument the text is "{}",
// which passes the checks below; "[1]" parses but is refused as not an object.
int invoke(const std::vector<std::string>& args) {
  if (args.empty()) return usage("missing the command NAME");
  if (args.size() > 2) return usage("too many arguments");
  const std::string& name = args[0];
  std::string text = "{}";
  if (args.size() == 2) {
    text = args[1];
    // Reads to the end of standard input, so the command does not start until the writer closes
    // it.
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  auto parsed = parse_json(text);
  if (!parsed) return usage("ARGS is not valid JSON: " + parsed.error().detail);
  if (!parsed->is_object()) return usage("ARGS must be a JSON object");

  const auto& env = platform::process_environment();
  auto folders = settings::find_user_folders(env);
  init_log_for_user(folders, log::Console::Stderr);
  // The table's context refers to the launcher, the folders and the output, so they are declared
  // before it and destroyed after it.
  Launcher launcher;
  cancel_on_signals(launcher);
  JsonLines out;
  TaskRuntime tasks;
  CommandTable table({launcher, env, folders, out, nullptr}, tasks);

  // The promise serves both kinds of command: one that replies inside dispatch has set it before
  // get is called, and one that replies from a worker makes get wait. For an unknown name no reply
  // ever comes, so get must be skipped.
  std::promise<CommandResult> answer;
  bool known = table.dispatch(name, std::move(*parsed), [&](CommandResult result) { answer.set_value(std::move(result)); });
  CommandResult result = known ? answer.get_future().get()
                               : std::unexpected("command " + name + " not found");
  return write_answer(out, result);
}

// The launcher's own update, as the window's updater operations do it, for operators and tests.
int self_update(const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "check" && args[0] != "install")) return usage("update takes check or install");
  init_log_for_user(settings::find_user_folders(platform::process_environment()), log::Console::Stderr);
  JsonLines out;
  // What an update replaces is the launcher installed beside this runner, not the runner.
  update::UpdaterConfig config = build_updater_config();
  // Keeps the folder and extension and changes only the name: duskhollowctl.exe becomes
  // duskhollow.exe, and a name without extension becomes plain duskhollow.
  if (!config.program.empty()) {
    config.program.replace_filename(platform::utf8_path("duskhollow" + platform::path_text(config.program.extension())));
    if (!std::filesystem::is_regular_file(config.program)) {
      std::cerr << "duskhollowctl: no launcher at " << platform::path_text(config.program) << "\n";
      return 1;
    }
  }
  // A setup program that takes over (Windows) needs this process gone: main returns at once.
  UpdateService service(std::move(config), [] {});
  // Turns a service call that replies through a callback into one that blocks and returns the
  // result.
  auto call = [](auto start) {
    std::promise<CommandResult> answered;
    start([&](Result<Json> result) { answered.set_value(answer(std::move(result))); });
    return answered.get_future().get();
  };
  CommandResult found = call([&](auto reply) { service.check(reply); });
  // For install too, a failed check or a null offer ends here and is itself the final answer.
  if (args[0] == "check" || !found || found->is_null()) return write_answer(out, found);
  // The offer is printed as an event because the closing answer line belongs to the install.
  out.emit("updater-check", *found);
  return write_answer(out, call([&](auto reply) { service.install(out, reply); }));
}

}  // namespace

// The stream mode is set before anything is read or printed. The subcommand is then cut off, so
// `invoke game_check {}` reaches invoke as two arguments, game_check and {}.
int ctl_main(int argc, char** argv) {
  platform::binary_standard_streams();
  std::vector<std::string> args = platform::command_arguments(argc, argv);
  if (args.empty()) return usage("missing a subcommand");
  std::string sub = args.front();
  args.erase(args.begin());
  if (sub == "invoke") return invoke(args);
  if (sub == "manifest") return install::manifest_main(args);
  if (sub == "update") return self_update(args);
  return usage("unknown subcommand " + sub);
}

}  // namespace launcher
