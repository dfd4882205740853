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
#include "platform/console.hpp"

namespace launcher {
namespace {

// Standard output carries JSON lines only, one per event, then the answer.
class JsonLines final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    write(line);
  }
  void write(const Json& line) {
    std::lock_guard lock(mutex_);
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

int usage(const std::string& problem) {
  std::cerr << "duskhollowctl: " << problem << "\n"
            << "usage: duskhollowctl invoke NAME [ARGS|-]\n"
            << "       duskhollowctl manifest DIR --base-url URL --version V --executable PATH --realmlist HOST"
               " [--config KEY=VALUE]...\n"
            << "  ARGS is one JSON object ({} when absent); - reads it from standard input.\n";
  return 2;
}

int invoke(const std::vector<std::string>& args) {
  if (args.empty()) return usage("missing the command NAME");
  if (args.size() > 2) return usage("too many arguments");
  const std::string& name = args[0];
  std::string text = "{}";
  if (args.size() == 2) {
    text = args[1];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  auto parsed = parse_json(text);
  if (!parsed) return usage("ARGS is not valid JSON: " + parsed.error());
  if (!parsed->is_object()) return usage("ARGS must be a JSON object");

  init_log_for_user(platform::process_environment(), log::Console::Stderr);
  Launcher launcher;
  cancel_on_signals(launcher);
  JsonLines out;
  TaskRuntime tasks;
  CommandTable table({launcher, platform::process_environment(), out, nullptr}, tasks);

  std::promise<CommandResult> answer;
  bool known = table.dispatch(name, std::move(*parsed), [&](CommandResult result) { answer.set_value(std::move(result)); });
  CommandResult result = known ? answer.get_future().get()
                               : std::unexpected("command " + name + " not found");
  Json line = Json::object();
  if (result) {
    line["ok"] = std::move(*result);
  } else {
    line["error"] = result.error();
  }
  out.write(line);
  return result ? 0 : 1;
}

}  // namespace

int ctl_main(int argc, char** argv) {
  platform::binary_standard_streams();
  std::vector<std::string> args = platform::command_arguments(argc, argv);
  if (args.empty()) return usage("missing a subcommand");
  std::string sub = args.front();
  args.erase(args.begin());
  if (sub == "invoke") return invoke(args);
  if (sub == "manifest") return install::manifest_main(args);
  return usage("unknown subcommand " + sub);
}

}  // namespace launcher
